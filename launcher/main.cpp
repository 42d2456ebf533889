// The Corvanix program: hands its command line, as one text, to the runtime library and returns
// the runtime's result as its exit code.

#include "core/cvxentry.h"

#include <string>

namespace {

// Quotes an argument so that splitting the joined text gives it back: blanks and quotes need
// quoting; a quote inside quotes is written three times.
std::string quoted(const std::string &argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos)
        return argument;
    std::string text = "\"";
    for (char c : argument)
        text += c == '"' ? std::string("\"\"\"") : std::string(1, c);
    return text + "\"";
}

} // namespace

int main(int argc, char **argv)
{
    if (argc <= 1)
        return DllRegisterServerW(0, nullptr, nullptr);
    // Arguments arrive in the locale's 8-bit encoding already.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        commandLine += quoted(argv[i]);
    }
    char *text = &commandLine[0];
    return DllRegisterServerW(0, &text, nullptr);
}
