#pragma once

#include <map>
#include <string>
#include <vector>

struct XmlElement
{
    std::string name;
    std::map<std::string, std::string> attributes;
    std::vector<XmlElement> children; // element children only, in order
};

// A small non-validating XML reader: elements, attributes, comments,
// processing instructions, CDATA and the predefined and numeric entities.
// Enough for the server list; text content is not kept.
class XmlDocument
{
public:
    // Throws EngineError (server list) when the text is not well-formed.
    static XmlElement parse(const std::string &text);

private:
    explicit XmlDocument(const std::string &text);

    XmlElement parseElement();
    void parseAttributes(XmlElement &element);
    void parseContent(XmlElement &element);
    void skipMisc();
    void skipPast(const char *terminator);
    std::string parseName();
    std::string decode(const std::string &raw) const;
    bool startsWith(const char *prefix) const;
    void skipSpace();
    [[noreturn]] void fail(const std::string &why) const;

    const std::string &m_text;
    size_t m_pos = 0;
    int m_depth = 0; // elements open around the parser
};
