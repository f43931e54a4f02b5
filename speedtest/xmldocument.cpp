#include "xmldocument.h"

#include "engineerror.h"

#include <cstring>

namespace {

// Far deeper than any server list; each level costs stack in the
// recursive descent below, so a hostile document must not choose it.
constexpr int kMaxDepth = 256;

bool isNameChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || c == '_' || c == ':' || c == '-' || c == '.';
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void appendUtf8(std::string &out, unsigned long cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

XmlDocument::XmlDocument(const std::string &text)
    : m_text(text)
{ }

XmlElement XmlDocument::parse(const std::string &text)
{
    XmlDocument reader(text);
    // A UTF-8 byte order mark may precede the document.
    if (reader.startsWith("\xEF\xBB\xBF"))
        reader.m_pos = 3;
    reader.skipMisc();
    if (reader.m_pos >= text.size() || text[reader.m_pos] != '<')
        reader.fail("no document element");
    XmlElement root = reader.parseElement();
    reader.skipMisc();
    if (reader.m_pos != text.size())
        reader.fail("text after the document element");
    return root;
}

XmlElement XmlDocument::parseElement()
{
    if (++m_depth > kMaxDepth)
        fail("elements nested more than " + std::to_string(kMaxDepth) + " deep");
    ++m_pos; // '<'
    XmlElement element;
    element.name = parseName();
    parseAttributes(element);
    if (startsWith("/>")) {
        m_pos += 2;
        --m_depth;
        return element;
    }
    if (!startsWith(">"))
        fail("unterminated start tag <" + element.name + ">");
    ++m_pos;
    parseContent(element);
    // parseContent stops at "</".
    m_pos += 2;
    if (parseName() != element.name)
        fail("end tag does not match <" + element.name + ">");
    skipSpace();
    if (!startsWith(">"))
        fail("unterminated end tag </" + element.name + ">");
    ++m_pos;
    --m_depth;
    return element;
}

void XmlDocument::parseAttributes(XmlElement &element)
{
    for (;;) {
        const size_t before = m_pos;
        skipSpace();
        if (startsWith("/>") || startsWith(">"))
            return;
        if (m_pos == before)
            fail("missing space between attributes");
        const std::string name = parseName();
        skipSpace();
        if (!startsWith("="))
            fail("attribute " + name + " has no value");
        ++m_pos;
        skipSpace();
        if (m_pos >= m_text.size() || (m_text[m_pos] != '"' && m_text[m_pos] != '\''))
            fail("attribute " + name + " is not quoted");
        const char quote = m_text[m_pos++];
        const size_t end = m_text.find(quote, m_pos);
        if (end == std::string::npos)
            fail("unterminated value of attribute " + name);
        const std::string raw = m_text.substr(m_pos, end - m_pos);
        if (raw.find('<') != std::string::npos)
            fail("'<' in the value of attribute " + name);
        if (!element.attributes.emplace(name, decode(raw)).second)
            fail("attribute " + name + " given twice");
        m_pos = end + 1;
    }
}

void XmlDocument::parseContent(XmlElement &element)
{
    for (;;) {
        const size_t next = m_text.find('<', m_pos);
        if (next == std::string::npos)
            fail("element <" + element.name + "> is not closed");
        decode(m_text.substr(m_pos, next - m_pos)); // checks the entities
        m_pos = next;
        if (startsWith("</"))
            return;
        if (startsWith("<!--")) {
            skipPast("-->");
        } else if (startsWith("<![CDATA[")) {
            skipPast("]]>");
        } else if (startsWith("<?")) {
            skipPast("?>");
        } else if (startsWith("<!")) {
            fail("declaration inside an element");
        } else {
            element.children.push_back(parseElement());
        }
    }
}

void XmlDocument::skipMisc()
{
    for (;;) {
        skipSpace();
        if (startsWith("<?"))
            skipPast("?>");
        else if (startsWith("<!--"))
            skipPast("-->");
        else if (startsWith("<!DOCTYPE"))
            skipPast(">");
        else
            return;
    }
}

void XmlDocument::skipPast(const char *terminator)
{
    const size_t end = m_text.find(terminator, m_pos + 2);
    if (end == std::string::npos)
        fail(std::string("missing ") + terminator);
    m_pos = end + std::strlen(terminator);
}

std::string XmlDocument::parseName()
{
    const size_t start = m_pos;
    while (m_pos < m_text.size() && isNameChar(m_text[m_pos]))
        ++m_pos;
    if (m_pos == start)
        fail("a name was expected");
    return m_text.substr(start, m_pos - start);
}

std::string XmlDocument::decode(const std::string &raw) const
{
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '&') {
            out += raw[i];
            continue;
        }
        const size_t end = raw.find(';', i);
        if (end == std::string::npos)
            fail("'&' without ';'");
        const std::string entity = raw.substr(i + 1, end - i - 1);
        if (entity == "lt") {
            out += '<';
        } else if (entity == "gt") {
            out += '>';
        } else if (entity == "amp") {
            out += '&';
        } else if (entity == "quot") {
            out += '"';
        } else if (entity == "apos") {
            out += '\'';
        } else if (entity.size() > 1 && entity[0] == '#') {
            const bool hex = entity[1] == 'x';
            const std::string digits = entity.substr(hex ? 2 : 1);
            if (digits.empty() || digits.size() > 8
                || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789")
                    != std::string::npos)
                fail("bad character reference &" + entity + ";");
            const unsigned long cp = std::stoul(digits, nullptr, hex ? 16 : 10);
            if (cp == 0 || cp > 0x10FFFF)
                fail("bad character reference &" + entity + ";");
            appendUtf8(out, cp);
        } else {
            fail("unknown entity &" + entity + ";");
        }
        i = end;
    }
    return out;
}

bool XmlDocument::startsWith(const char *prefix) const
{
    return m_text.compare(m_pos, std::strlen(prefix), prefix) == 0;
}

void XmlDocument::skipSpace()
{
    while (m_pos < m_text.size() && isSpace(m_text[m_pos]))
        ++m_pos;
}

void XmlDocument::fail(const std::string &why) const
{
    throw EngineError(EngineError::Kind::ServerList,
                      "the server list is not well-formed XML (" + why + " at byte "
                          + std::to_string(m_pos) + ")");
}
