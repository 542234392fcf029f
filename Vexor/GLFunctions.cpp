#include "Vexor/GLFunctions.h"

#include <GL/glu.h>
#include <QColor>
#include <QtGlobal>
#include <cstdarg>
#include <cstdio>
#include <string>

GLFunctions* g_glFunctions = nullptr;
bool g_glVerbose = true;
GLMessageCallback g_glMessageCallback = nullptr;

namespace {

template <int N>
std::string formatBounded(const char* format, va_list args)
{
    char buffer[N];
    if (std::vsnprintf(buffer, N, format, args) < 0)
        buffer[0] = '\0';
    return std::string(buffer);
}

// The text goes on as it is: a '%' in a compile log is not a format.
void toConsole(const std::string& text, const QColor& color)
{
    logSink().appendColored(text, color);
}

void toQtLog(const std::string& text)
{
    qInfo("%s", text.c_str());
}

const QColor kGLRed = QColor::fromRgbF(1.0, 0.0, 0.0, 1.0);
const QColor kNoticeGreen = QColor(15, 171, 39);

} // namespace

bool printGLInfo(const char* format, ...)
{
    if (!g_glVerbose)
        return true;
    va_list args;
    va_start(args, format);
    std::string text = formatBounded<4096>(format, args);
    va_end(args);
    toQtLog(text);
    toConsole(text, kGLRed);
    return true;
}

void printGLError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = formatBounded<1024>(format, args);
    va_end(args);
    toConsole(text, kGLRed);
    toQtLog(text);
}

bool printGLNotice(const char* format, ...)
{
    if (!g_glVerbose)
        return true;
    va_list args;
    va_start(args, format);
    std::string text = formatBounded<4096>(format, args);
    va_end(args);
    toConsole(text, kNoticeGreen);
    toQtLog(text);
    return true;
}

int forwardGLMessage(int kind, int code, const char* text, void* user)
{
    if (g_glVerbose && g_glMessageCallback)
        return g_glMessageCallback(kind, code, text, user);
    return 1;
}

bool checkGLError(const char* file, int line)
{
    if (!g_glFunctions)
        return false;
    bool any = false;
    // A lost context reports GL_CONTEXT_LOST on every call; stop rather than spin.
    for (int guard = 0; guard < 64; ++guard) {
        GLenum code = g_glFunctions->glGetError();
        if (code == GL_NO_ERROR)
            break;
        any = true;
        const GLubyte* name = gluErrorString(code);
        printGLError("GL Error #%d(%s) in File %s at line: %d", int(code),
                     name ? reinterpret_cast<const char*>(name) : "unknown error", file ? file : "", line);
    }
    return any;
}
