#pragma once
// GLSL shaders and programs read from text files, and the manager that owns them.
//
// Every call needs the context of g_glFunctions current. Failures are console lines and a
// false or -1 result; nothing here throws or ends the process.

#include "Vexor/GLFunctions.h"
#include "elements/ValueTypes.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The text of a shader file, ending at the first 0xFF byte and never past the length measured
// at the start (a file that grows while it is read is cut there); nothing when there is no path
// or the file cannot be opened.
std::optional<std::string> readShaderText(const char* path);

// GL_MAX_VERTEX_ATTRIBS; 0 until read (by the empty program constructor or the first
// OGLShaderProgram::addAttribute).
extern int g_maxVertexAttribs;

class OGLShader
{
public:
    enum Kind { Vertex = 0, Fragment = 1, Empty = 2 };

    // An empty shader: no GL object, no source, no path.
    OGLShader();
    ~OGLShader();
    OGLShader(const OGLShader&) = delete;
    OGLShader& operator=(const OGLShader&) = delete;

    // A vertex or fragment shader read from path and, when compile is set, compiled. A file
    // that cannot be read (or compile false) prints "Not vertex shader %s" / "Not fragment
    // shader %s". The path is copied.
    static OGLShader* initVertex(const char* path, bool compile);
    static OGLShader* initFragment(const char* path, bool compile);

    // Reads the file again; false when there is no path or it cannot be opened. A byte 0xFF
    // ends the text.
    bool loadSource();
    bool compile();
    void printInfoLog();
    // Puts another file's text and three newlines in front of the source; the new length, or
    // 0 when the file cannot be read.
    int prependSourceFile(const char* path);

    int kind() const { return m_kind; }
    GLuint id() const { return m_id; }
    bool isCompiled() const { return m_compiled; }
    bool hasSource() const { return m_source.has_value(); }
    const char* source() const { return m_source ? m_source->c_str() : nullptr; }
    const char* path() const { return m_path ? m_path->c_str() : nullptr; }
    const char* baseName() const { return m_baseName.c_str(); }

private:
    OGLShader(Kind kind, const char* path, bool compile);

    int m_kind = Empty;
    GLuint m_id = 0;
    std::optional<std::string> m_source;
    std::optional<std::string> m_path;
    std::string m_baseName;
    bool m_compiled = false;
};

class OGLTexture;

class OGLShaderProgram
{
public:
    // A program of the two shaders (not owned), linked when link is set.
    OGLShaderProgram(OGLShader* vertex, OGLShader* fragment, bool link);
    // No shaders; reads GL_MAX_VERTEX_ATTRIBS.
    OGLShaderProgram();
    OGLShaderProgram(const OGLShaderProgram&) = delete;
    OGLShaderProgram& operator=(const OGLShaderProgram&) = delete;

    void setVertexShader(OGLShader* shader) { m_vertex = shader; }
    void setFragmentShader(OGLShader* shader) { m_fragment = shader; }
    OGLShader* vertexShader() const { return m_vertex; }
    OGLShader* fragmentShader() const { return m_fragment; }

    // Compiles the shaders that are not compiled yet, then links.
    bool link();
    bool isLinked() const { return m_linked; }
    // Makes the program current when it is linked; otherwise does nothing.
    void use();
    void unuse();
    GLuint id() const { return m_id; }

    // Location of a uniform or attribute; -1 (after an error line) when the program has none.
    int uniformLocation(const char* name);
    int attribLocation(const char* name);
    int bindAttribLocation(int location, const char* name);
    // Gives the caller's attribute slot a location from the top of the range down and binds
    // it by name (takes effect at the next link); -1 for a bad slot or when none is left.
    int addAttribute(int slot, const char* name);
    int attributeLocation(int slot) const;

    bool getUniform(const char* name, float* out);
    bool getUniform(const char* name, int* out);

    // Each setter is false, with no GL call, when the uniform is missing. The program must be
    // current.
    bool setUniform(const char* name, float x);
    bool setUniform(const char* name, int x);
    bool setUniform(const char* name, unsigned x);
    bool setUniform(const char* name, float x, float y);
    bool setUniform(const char* name, int x, int y);
    bool setUniform(const char* name, unsigned x, unsigned y);
    bool setUniform(const char* name, float x, float y, float z);
    bool setUniform(const char* name, int x, int y, int z);
    bool setUniform(const char* name, unsigned x, unsigned y, unsigned z);
    bool setUniform(const char* name, float x, float y, float z, float w);
    bool setUniform(const char* name, int x, int y, int z, int w);
    bool setUniform(const char* name, unsigned x, unsigned y, unsigned z, unsigned w);
    bool setUniform(const char* name, long x);
    bool setUniform(const char* name, long x, long y);
    bool setUniform(const char* name, long x, long y, long z);
    bool setUniform(const char* name, long x, long y, long z, long w);
    bool setUniform(const char* name, double x);
    bool setUniform(const char* name, double x, double y);
    bool setUniform(const char* name, double x, double y, double z);
    bool setUniform(const char* name, double x, double y, double z, double w);
    bool setUniform(const char* name, const double (&pair)[2]);
    bool setUniform(const char* name, const Point3& point);
    bool setUniform(const char* name, const ColorRGBA& color);
    // Arrays of count scalars or vectors of 2, 3 or 4 components.
    bool setUniform1v(const char* name, int count, const float* values);
    bool setUniform1v(const char* name, int count, const int* values);
    bool setUniform2v(const char* name, int count, const float* values);
    bool setUniform2v(const char* name, int count, const int* values);
    bool setUniform3v(const char* name, int count, const float* values);
    bool setUniform3v(const char* name, int count, const int* values);
    bool setUniform4v(const char* name, int count, const float* values);
    bool setUniform4v(const char* name, int count, const int* values);
    bool setUniformMatrix2(const char* name, int count, bool transpose, const float* values);
    bool setUniformMatrix3(const char* name, int count, bool transpose, const float* values);
    bool setUniformMatrix4(const char* name, int count, bool transpose, const float* values);

    // Binds the texture to GL_TEXTURE_2D on unit GL_TEXTURE0 + unit and points the sampler
    // uniform at that unit.
    bool setTextureUniform(const char* name, GLuint texture, int unit);
    bool setTextureUniform(const char* name, const OGLTexture& texture, int unit);

    bool setVertexAttrib(int location, float x);
    bool setVertexAttrib(int location, float x, float y);
    bool setVertexAttrib(int location, float x, float y, float z);
    bool setVertexAttrib(int location, float x, float y, float z, float w);

private:
    OGLShader* m_vertex = nullptr;
    OGLShader* m_fragment = nullptr;
    std::vector<int> m_attributes;
    int m_attributesAdded = 0;
    GLuint m_id = 0;
    bool m_linked = false;
};

// Owns every shader and program of one view. Its lists start with room for 5 and double.
class OGLShaderManager
{
public:
    OGLShaderManager();
    ~OGLShaderManager();
    OGLShaderManager(const OGLShaderManager&) = delete;
    OGLShaderManager& operator=(const OGLShaderManager&) = delete;

    // A program of two new shaders read from the files; returned even when loading,
    // compiling or linking failed (it then stays unlinked).
    OGLShaderProgram* createProgram(const char* vertexPath, const char* fragmentPath, bool compile);
    OGLShaderProgram* createProgramWithFragment(const char* vertexPath, OGLShader* fragment, bool compile);
    OGLShaderProgram* createProgramWithVertex(OGLShader* vertex, const char* fragmentPath, bool compile);
    OGLShaderProgram* createProgramFromShaders(OGLShader* vertex, OGLShader* fragment, bool compile);

    // Reads and compiles again every shader whose file is readable, then links every program.
    void reloadAll();

    int vertexShaderCount() const { return int(m_vertexShaders.size()); }
    int fragmentShaderCount() const { return int(m_fragmentShaders.size()); }
    int programCount() const { return int(m_programs.size()); }
    int vertexShaderCapacity() const { return m_vertexCapacity; }
    int fragmentShaderCapacity() const { return m_fragmentCapacity; }
    int programCapacity() const { return m_programCapacity; }
    OGLShader* vertexShader(int i) const { return m_vertexShaders.at(i).get(); }
    OGLShader* fragmentShader(int i) const { return m_fragmentShaders.at(i).get(); }
    OGLShaderProgram* program(int i) const { return m_programs.at(i).get(); }

private:
    void addVertexShader(OGLShader* shader);
    void addFragmentShader(OGLShader* shader);
    void addProgram(OGLShaderProgram* program);

    int m_vertexCapacity = 5;
    int m_fragmentCapacity = 5;
    int m_programCapacity = 5;
    std::vector<std::unique_ptr<OGLShader>> m_vertexShaders;
    std::vector<std::unique_ptr<OGLShader>> m_fragmentShaders;
    std::vector<std::unique_ptr<OGLShaderProgram>> m_programs;
};

// A compiled program of the library's uniform-colour Phong shaders (kept, with its manager,
// in process-wide globals).
OGLShaderProgram* createPhongProgram();
extern OGLShaderManager* g_phongShaderManager;
extern OGLShaderProgram* g_phongProgram;
