/*
 * Wraps one GL program. compileShaderFile turns a file into a shader id, the add methods collect
 * those ids per stage, and linkProgram creates a fresh program from everything collected so far.
 * The uniform and texture setters look up a location on each call and write through glUniform,
 * which acts on the program in use, so bind must come first. destroy, also run by the destructor,
 * releases the shaders and the program and resets the object to empty.
 */
#include "Vexor/GLSLProgramObject.h"
#include "Vexor/OGLShader.h"

#include <QtGlobal>
#include <optional>
#include <string>

GLuint compileShaderFile(const char* path, GLenum type)
{
    GLFunctions* gl = g_glFunctions;
    if (!gl || !path)
        return 0;
    // Drains earlier errors so the checks below report this compile only.
    CHECK_GL_ERROR();
    std::optional<std::string> text = readShaderText(path);
    if (!text)
        return 0;
    GLuint shader = gl->glCreateShader(type);
    CHECK_GL_ERROR();
    const char* source = text->c_str();
    GLint length = GLint(text->size());
    // The explicit length makes the driver read exactly the file's bytes.
    gl->glShaderSource(shader, 1, &source, &length);
    CHECK_GL_ERROR();
    gl->glCompileShader(shader);
    CHECK_GL_ERROR();
    GLint compiled = GL_FALSE;
    gl->glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    CHECK_GL_ERROR();
    if (compiled == GL_TRUE)
        return shader;

    printGLNotice("Warning: \"%s\" shader not compiled successfully.", path);
    GLint logLength = 0;
    gl->glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength > 1) {
        std::string log(size_t(logLength), '\0');
        GLsizei written = 0;
        gl->glGetShaderInfoLog(shader, logLength, &written, &log[0]);
        // The driver's written count is clamped into 0..logLength before the string is trimmed.
        log.resize(size_t(qBound(0, int(written), logLength)));
        qInfo("%s", log.c_str());
    }
    // The failed shader is of no further use; keeping it would leak one object per attempt.
    gl->glDeleteShader(shader);
    CHECK_GL_ERROR();
    return 0;
}

GLSLProgramObject::~GLSLProgramObject()
{
    destroy();
}

bool GLSLProgramObject::addVertexShaderFile(const char* path)
{
    GLuint shader = compileShaderFile(path, GL_VERTEX_SHADER);
    if (!shader) {
        printGLError("Error: Vertex shader failed to compile");
        return false;
    }
    m_vertexShaders.push_back(shader);
    return true;
}

bool GLSLProgramObject::addFragmentShaderFile(const char* path)
{
    GLuint shader = compileShaderFile(path, GL_FRAGMENT_SHADER);
    if (!shader) {
        printGLError("Error: Fragment shader failed to compile");
        return false;
    }
    m_fragmentShaders.push_back(shader);
    return true;
}

bool GLSLProgramObject::linkProgram()
{
    GLFunctions* gl = g_glFunctions;
    if (!gl)
        return false;
    // Each link replaces the previous program; on failure the new, unlinked id stays in m_progId,
    // so isLinked reports false.
    if (m_progId)
        gl->glDeleteProgram(m_progId);
    m_progId = gl->glCreateProgram();
    for (GLuint shader : m_vertexShaders)
        gl->glAttachShader(m_progId, shader);
    for (GLuint shader : m_fragmentShaders)
        gl->glAttachShader(m_progId, shader);
    gl->glLinkProgram(m_progId);
    CHECK_GL_ERROR();
    GLint linked = GL_FALSE;
    gl->glGetProgramiv(m_progId, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE)
        return true;
    // The log is cut to 1023 bytes and terminated by hand.
    char log[1024] = {0};
    GLsizei written = 0;
    gl->glGetProgramInfoLog(m_progId, GLsizei(sizeof log), &written, log);
    log[sizeof log - 1] = '\0';
    printGLError("Failed to link program:\n%s\n", log);
    return false;
}

bool GLSLProgramObject::isLinked() const
{
    if (!g_glFunctions || !m_progId)
        return false;
    GLint linked = GL_FALSE;
    g_glFunctions->glGetProgramiv(m_progId, GL_LINK_STATUS, &linked);
    return linked == GL_TRUE;
}

void GLSLProgramObject::bind()
{
    if (g_glFunctions)
        g_glFunctions->glUseProgram(m_progId);
}

void GLSLProgramObject::unbind()
{
    if (g_glFunctions)
        g_glFunctions->glUseProgram(0);
}

void GLSLProgramObject::setUniform(const char* name, const GLfloat* values, int count)
{
    GLFunctions* gl = g_glFunctions;
    if (!gl || !m_progId || !name || !values)
        return;
    GLint location = gl->glGetUniformLocation(m_progId, name);
    // -1 means the program has no active uniform of that name, for example one the compiler
    // dropped, and the call then does nothing.
    if (location == -1)
        return;
    // count selects the vector width, and any count outside 1..4 sets nothing.
    switch (count) {
    case 1: gl->glUniform1fv(location, 1, values); break;
    case 2: gl->glUniform2fv(location, 1, values); break;
    case 3: gl->glUniform3fv(location, 1, values); break;
    case 4: gl->glUniform4fv(location, 1, values); break;
    default: break;
    }
}

bool GLSLProgramObject::setTextureUnit(const char* name, int unit)
{
    if (!isLinked()) {
        printGLError("Error: setTextureUnit needs program to be linked.");
        return false;
    }
    GLint location = g_glFunctions->glGetUniformLocation(m_progId, name);
    // A missing name still returns true; only an unlinked program counts as an error.
    if (location != -1)
        g_glFunctions->glUniform1i(location, unit);
    return true;
}

bool GLSLProgramObject::bindTexture(GLenum target, const char* name, GLuint texture, int unit)
{
    GLFunctions* gl = g_glFunctions;
    if (!gl)
        return false;
    // Binds texture on the given unit, points the sampler uniform at that unit, then makes unit 0
    // active again for later texture calls.
    gl->glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    gl->glBindTexture(target, texture);
    bool set = setTextureUnit(name, unit);
    gl->glActiveTexture(GL_TEXTURE0);
    return set;
}

void GLSLProgramObject::destroy()
{
    GLFunctions* gl = g_glFunctions;
    if (gl) {
        for (GLuint shader : m_vertexShaders)
            gl->glDeleteShader(shader);
        for (GLuint shader : m_fragmentShaders)
            gl->glDeleteShader(shader);
        if (m_progId)
            gl->glDeleteProgram(m_progId);
    }
    // Cleared even without a table, so the object is empty either way.
    m_vertexShaders.clear();
    m_fragmentShaders.clear();
    m_progId = 0;
}
