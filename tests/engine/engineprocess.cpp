#include "engineprocess.h"

#include <cstdlib>
#include <sys/wait.h>

namespace {

std::string join(const std::vector<std::string> &command)
{
    std::string line;
    for (const std::string &arg : command)
        line += (line.empty() ? "" : " ") + EngineProcess::quote(arg);
    return line;
}

int exitCode(int status)
{
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

EngineProcess::EngineProcess(const std::vector<std::string> &command)
    : m_pipe(popen(join(command).c_str(), "r"))
{ }

EngineProcess::~EngineProcess()
{
    finish();
}

bool EngineProcess::readLine(std::string &line)
{
    line.clear();
    if (!m_pipe)
        return false;
    int c = 0;
    while ((c = std::fgetc(m_pipe)) != EOF) {
        if (c == '\n')
            return true;
        line += static_cast<char>(c);
    }
    return !line.empty();
}

int EngineProcess::finish()
{
    if (!m_pipe)
        return -1;
    const int status = pclose(m_pipe);
    m_pipe = nullptr;
    return exitCode(status);
}

std::string EngineProcess::quote(const std::string &arg)
{
    std::string out = "'";
    for (const char c : arg)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

int EngineProcess::run(const std::vector<std::string> &command)
{
    return exitCode(std::system(join(command).c_str()));
}

std::string EngineProcess::env(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

bool EngineProcess::isEngineLimitNote(const std::string &logMessage)
{
    return logMessage.find("the line may be faster than measured") != std::string::npos;
}
