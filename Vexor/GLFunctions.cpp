/*
 * Holds the graphics layer's globals and its console printers, each of which formats into a stack
 * buffer and sends the line to the console and to Qt's info log. checkGLError drains the error
 * queue through g_errorReader and, while a GLErrorFrame is open, asks the innermost frame whether
 * to stay quiet. Frames form a stack through outer, so they must close in the reverse order of
 * opening, as scoped objects do.
 */
#include "Vexor/GLFunctions.h"

#include <GL/glu.h>
#include <QColor>
#include <QtGlobal>
#include <cstdarg>
#include <cstdio>

GLFunctions* g_glFunctions = nullptr;
bool g_glVerbose = true;
GLMessageCallback g_glMessageCallback = nullptr;

namespace {

GLErrorFrame* g_openFrame = nullptr;

GLenum readDriverError()
{
    return g_glFunctions->glGetError();
}

GLErrorReader g_errorReader = readDriverError;

// Printed from a fixed buffer: a GL line may report that memory ran out.
template <int N>
void formatBounded(char (&buffer)[N], const char* format, va_list args)
{
    // On a format error the text becomes empty; longer text is cut at N - 1 bytes.
    if (std::vsnprintf(buffer, N, format, args) < 0)
        buffer[0] = '\0';
}

// The text goes on as it is: a '%' in a compile log is not a format.
void toConsole(const char* text, const QColor& color)
{
    printLine(color, text);
}

void toQtLog(const char* text) noexcept
{
    try {
        qInfo("%s", text);
    } catch (...) {
        // The console has the line; Qt's log may go without it.
    }
}

const QColor kGLRed = QColor::fromRgbF(1.0, 0.0, 0.0, 1.0);
const QColor kNoticeGreen = QColor(15, 171, 39);

} // namespace

bool printGLInfo(const char* format, ...)
{
    if (!g_glVerbose)
        return true;
    char text[4096];
    va_list args;
    va_start(args, format);
    formatBounded(text, format, args);
    va_end(args);
    toQtLog(text);
    // Info goes to Qt's log before the console, while errors and notices go the other way round.
    toConsole(text, kGLRed);
    return true;
}

void printGLError(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    formatBounded(text, format, args);
    va_end(args);
    toConsole(text, kGLRed);
    toQtLog(text);
}

bool printGLNotice(const char* format, ...)
{
    if (!g_glVerbose)
        return true;
    char text[4096];
    va_list args;
    va_start(args, format);
    formatBounded(text, format, args);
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

GLErrorFrame::GLErrorFrame() noexcept
    : outer(g_openFrame)
{
    g_openFrame = this;
}

GLErrorFrame::~GLErrorFrame()
{
    g_openFrame = outer;
}

bool GLErrorFrame::firstTime(GLenum code)
{
    for (int i = 0; i < reportedCount; ++i)
        if (reported[i] == code)
            return false;
    // Only eight codes are remembered; a ninth distinct code finds no room and is reported each
    // time it comes.
    if (reportedCount < int(sizeof reported / sizeof reported[0]))
        reported[reportedCount++] = code;
    return true;
}

void installGLErrorReader(GLErrorReader reader)
{
    g_errorReader = reader ? reader : readDriverError;
}

bool checkGLError(const char* file, int line)
{
    // Returns before reading, so readDriverError never runs without a table.
    if (!g_glFunctions)
        return false;
    bool any = false;
    // A lost context reports GL_CONTEXT_LOST on every call; stop rather than spin.
    for (int guard = 0; guard < 64; ++guard) {
        GLenum code = g_errorReader();
        if (code == GL_NO_ERROR)
            break;
        any = true;
        if (GLErrorFrame* frame = g_openFrame) {
            // quiet is judged before sawOutOfMemory is set, so the GL_OUT_OF_MEMORY line itself
            // can print and every later error of the frame is skipped; skipped errors still make
            // the result true.
            const bool quiet = frame->sawOutOfMemory || !frame->firstTime(code);
            frame->sawOutOfMemory = frame->sawOutOfMemory || code == GL_OUT_OF_MEMORY;
            if (quiet)
                continue;
        }
        const GLubyte* name = gluErrorString(code);
        printGLError("GL Error #%d(%s) in File %s at line: %d", int(code),
                     name ? reinterpret_cast<const char*>(name) : "unknown error", file ? file : "", line);
    }
    return any;
}
