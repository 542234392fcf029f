#pragma once
// The one GL function table of the graphics layer and the GL console printers.
//
// Every GL call of Vexor/ and graphics/ goes through g_glFunctions, which a view publishes when
// it sets up GL (the table of the view initialised last). Callers make that view's context
// current first.

#include "elements/Log.h"

#include <QOpenGLFunctions_4_5_Compatibility>

using GLFunctions = QOpenGLFunctions_4_5_Compatibility;

extern GLFunctions* g_glFunctions;

// printGLInfo, printGLNotice and forwardGLMessage act only while this is set; printGLError always.
extern bool g_glVerbose;

using GLMessageCallback = int (*)(int kind, int code, const char* text, void* user);
extern GLMessageCallback g_glMessageCallback;

// Red console line, then Qt's info log. Text longer than 4095 bytes is cut. Returns true.
bool printGLInfo(const char* format, ...) KOVA_PRINTF(1, 2);
// Red console line, then Qt's info log. Text longer than 1023 bytes is cut.
void printGLError(const char* format, ...) KOVA_PRINTF(1, 2);
// Green console line, then Qt's info log. Text longer than 4095 bytes is cut. Returns true.
bool printGLNotice(const char* format, ...) KOVA_PRINTF(1, 2);

// Hands its arguments to g_glMessageCallback when verbose and installed; true otherwise.
int forwardGLMessage(int kind, int code, const char* text, void* user);

// Drains the GL error queue: one "GL Error #%d(%s) in File %s at line: %d" line per queued
// error (inside a GLErrorFrame, per new error of the frame). True when at least one error was
// read. Does nothing without a function table.
bool checkGLError(const char* file, int line);

// The GL errors of one frame, for its scope. While it is open, checkGLError prints an error
// code only the first time the frame meets it, and nothing more once the driver has run out of
// memory: a frame that fails at every step says so in one line. Frames nest; an inner one (an
// image drawn during a paint) keeps its own account.
class GLErrorFrame
{
public:
    GLErrorFrame() noexcept;
    ~GLErrorFrame();
    GLErrorFrame(const GLErrorFrame&) = delete;
    GLErrorFrame& operator=(const GLErrorFrame&) = delete;

    // Whether GL_OUT_OF_MEMORY came while this frame was open.
    bool outOfMemory() const { return sawOutOfMemory; }

private:
    friend bool checkGLError(const char* file, int line);
    // True the first time the code comes in this frame.
    bool firstTime(GLenum code);

    GLErrorFrame* outer;
    GLenum reported[8] = {};
    int reportedCount = 0;
    bool sawOutOfMemory = false;
};

// Where checkGLError reads the error queue: glGetError of g_glFunctions, unless a reader is
// installed (tests put errors a driver gives only rarely, such as GL_OUT_OF_MEMORY, in front
// of the real queue). Null restores the driver's queue.
using GLErrorReader = GLenum (*)();
void installGLErrorReader(GLErrorReader reader);

// A source path as the repository names it: absolute paths are mapped at compile time; a build
// that names sources relative to the build folder ("../../Vexor/x.cpp") loses its leading "../".
constexpr const char* repositoryPath(const char* file)
{
    while ((file[0] == '.' && file[1] == '.' && file[2] == '/') || (file[0] == '.' && file[1] == '/'))
        file += file[1] == '.' ? 3 : 2;
    return file;
}

// The drain at the place it stands.
#define CHECK_GL_ERROR() checkGLError(repositoryPath(__FILE__), __LINE__)
