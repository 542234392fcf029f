#pragma once
// A GLSL program built from any number of shader files per stage (the peeler's programs: a
// stage may be split into a helper file and a file with main).
//
// Every call needs the context of g_glFunctions current. Failures are an error line and a false
// or 0 result: a bad shader must never end the program (unsaved data would be lost).

#include "Vexor/GLFunctions.h"

#include <vector>

// Compiles a shader file of the type (GL_VERTEX_SHADER, GL_FRAGMENT_SHADER). The shader id, or 0
// when the path is null, the file cannot be opened (silently) or compiling fails (a notice line,
// and the compiler log in Qt's info log).
GLuint compileShaderFile(const char* path, GLenum type);

class GLSLProgramObject
{
public:
    GLSLProgramObject() = default;
    virtual ~GLSLProgramObject();
    GLSLProgramObject(const GLSLProgramObject&) = delete;
    GLSLProgramObject& operator=(const GLSLProgramObject&) = delete;

    // Compiles the file and appends the shader; false, after an error line, when it fails.
    bool addVertexShaderFile(const char* path);
    bool addFragmentShaderFile(const char* path);
    // Links every vertex shader and then every fragment shader into a new program; false, after
    // an error line with the link log, when linking fails.
    bool linkProgram();
    bool isLinked() const;

    void bind();
    void unbind();

    // One vec1..vec4 of count floats; a missing uniform is skipped.
    void setUniform(const char* name, const GLfloat* values, int count);
    // Points the sampler at the unit; false, after an error line, when the program is not linked.
    bool setTextureUnit(const char* name, int unit);
    // Binds the texture to the target on the unit and points the sampler at it; unit 0 is
    // active again afterwards.
    bool bindTexture(GLenum target, const char* name, GLuint texture, int unit);
    bool bindTexture2D(const char* name, GLuint texture, int unit)
    {
        return bindTexture(GL_TEXTURE_2D, name, texture, unit);
    }
    bool bindTextureRECT(const char* name, GLuint texture, int unit)
    {
        return bindTexture(GL_TEXTURE_RECTANGLE, name, texture, unit);
    }

    // Deletes the shaders and the program.
    void destroy();

    GLuint getProgId() const { return m_progId; }

private:
    std::vector<GLuint> m_vertexShaders;
    std::vector<GLuint> m_fragmentShaders;
    GLuint m_progId = 0;
};
