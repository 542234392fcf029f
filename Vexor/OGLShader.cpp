/*
 * Loads shader text from files, compiles it into GL shaders, links vertex and fragment pairs into
 * programs and sets their uniforms and attributes. OGLShader holds one GL shader with its path and
 * source; loadSource reads the file again and compile hands the text to GL. OGLShaderProgram
 * refers to two shaders it does not own, and link compiles whichever is not compiled yet before
 * attaching and linking. OGLShaderManager owns the shaders and programs it creates and can reload
 * and relink them all. A program must be linked and made current with use before its uniform
 * setters take effect.
 */
#include "Vexor/OGLShader.h"
#include "Vexor/OGLTexture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int g_maxVertexAttribs = 0;
// Both stay null until createPhongProgram runs; the program is owned by the manager, not by this
// pointer.
OGLShaderManager* g_phongShaderManager = nullptr;
OGLShaderProgram* g_phongProgram = nullptr;

std::optional<std::string> readShaderText(const char* path)
{
    if (!path)
        return std::nullopt;
    std::FILE* f = std::fopen(path, "r");
    if (!f)
        return std::nullopt;
    // When seeking or telling fails, the measured length stays 0 and the result is an empty string
    // rather than nothing.
    long measured = 0;
    if (std::fseek(f, 0, SEEK_END) == 0)
        measured = std::ftell(f);
    if (measured < 0)
        measured = 0;
    std::rewind(f);
    std::string text;
    text.reserve(size_t(measured));
    // In text mode the bytes read can be fewer than the measured length (line endings translated),
    // so EOF may end the loop early.
    for (long n = 0; n < measured; ++n) {
        int c = std::fgetc(f);
        if (c == EOF || c == 0xFF)
            break;
        text.push_back(char(c));
    }
    std::fclose(f);
    return text;
}

namespace {

std::string baseNameOf(const char* path)
{
    const char* start = path;
    // The last slash of either kind wins: "a/b\\c.vert" gives "c.vert".
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            start = p + 1;
    std::string name(start);
    if (name.size() > 1023)
        name.resize(1023);
    return name;
}

} // namespace

// ---------------------------------------------------------------- OGLShader

OGLShader::OGLShader() = default;

OGLShader::OGLShader(Kind kind, const char* path, bool compileNow) : m_kind(kind)
{
    // Without GL functions m_id stays 0; loading still happens, but compile then returns false.
    if (g_glFunctions) {
        m_id = g_glFunctions->glCreateShader(kind == Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
        CHECK_GL_ERROR();
    }
    if (path)
        m_path = std::string(path);
    // The else branch runs both when the file could not be read and when compileNow is false, even
    // after a successful load.
    if (loadSource() && compileNow)
        compile();
    else
        printGLError(kind == Vertex ? "Not vertex shader %s" : "Not fragment shader %s", path ? path : "(null)");
}

OGLShader::~OGLShader()
{
    if (m_id && g_glFunctions)
        g_glFunctions->glDeleteShader(m_id);
}

OGLShader* OGLShader::initVertex(const char* path, bool compile)
{
    return new OGLShader(Vertex, path, compile);
}

OGLShader* OGLShader::initFragment(const char* path, bool compile)
{
    return new OGLShader(Fragment, path, compile);
}

bool OGLShader::loadSource()
{
    if (!m_path)
        return false;
    std::optional<std::string> text = readShaderText(m_path->c_str());
    if (!text)
        return false;
    // The base name and source change only on success; a failed reload keeps the previous text,
    // and with it any prepended text is lost only when the read succeeds.
    m_baseName = baseNameOf(m_path->c_str());
    m_source = std::move(text);
    return true;
}

bool OGLShader::compile()
{
    // The flag is cleared first, so a failed recompile leaves the shader marked uncompiled, and
    // the next link tries it again.
    m_compiled = false;
    if (!m_source || !m_id || !g_glFunctions)
        return false;
    GLFunctions* gl = g_glFunctions;
    const char* text = m_source->c_str();
    // The length comes from strlen, so file text after a NUL byte is not passed to GL.
    GLint length = GLint(std::strlen(text));
    gl->glShaderSource(m_id, 1, &text, &length);
    CHECK_GL_ERROR();
    gl->glCompileShader(m_id);
    CHECK_GL_ERROR();
    GLint status = GL_FALSE;
    gl->glGetShaderiv(m_id, GL_COMPILE_STATUS, &status);
    CHECK_GL_ERROR();
    if (status == GL_TRUE) {
        m_compiled = true;
        printGLNotice("Successfully Compiled: %s", m_baseName.c_str());
        return true;
    }
    printGLError("Warning: \"%s\" shader not compiled successfully.", m_baseName.c_str());
    printInfoLog();
    return false;
}

void OGLShader::printInfoLog()
{
    if (!m_id || !g_glFunctions)
        return;
    GLint length = 0;
    g_glFunctions->glGetShaderiv(m_id, GL_INFO_LOG_LENGTH, &length);
    // The reported length counts the terminator, so 0 or 1 means an empty log.
    if (length <= 1)
        return;
    char* log = static_cast<char*>(std::malloc(size_t(length)));
    if (!log) {
        printGLError("Could not allocate compiler log buffer");
        return;
    }
    GLsizei written = 0;
    g_glFunctions->glGetShaderInfoLog(m_id, length, &written, log);
    // The last byte is set to a terminator whatever the driver wrote.
    log[length - 1] = '\0';
    printGLError("%s", log);
    std::free(log);
}

int OGLShader::prependSourceFile(const char* path)
{
    std::optional<std::string> head = readShaderText(path);
    if (!head)
        return 0;
    // A 10-character head in front of 20 characters of source gives 10 + 3 + 20 = 33. Neither the
    // compiled flag nor the GL shader changes; compile must run again for the new text to take
    // effect.
    m_source = *head + "\n\n\n" + (m_source ? *m_source : std::string());
    return int(m_source->size());
}

// ---------------------------------------------------------------- OGLShaderProgram

OGLShaderProgram::OGLShaderProgram(OGLShader* vertex, OGLShader* fragment, bool linkNow)
    : m_vertex(vertex), m_fragment(fragment)
{
    if (g_glFunctions)
        m_id = g_glFunctions->glCreateProgram();
    if (linkNow)
        link();
}

OGLShaderProgram::OGLShaderProgram()
{
    if (g_glFunctions) {
        m_id = g_glFunctions->glCreateProgram();
        g_glFunctions->glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &g_maxVertexAttribs);
    }
}

bool OGLShaderProgram::link()
{
    GLFunctions* gl = g_glFunctions;
    // Detaching after an earlier successful link lets the same shaders be attached again below.
    // Shaders from a failed link were already detached at its end.
    if (m_linked && gl) {
        if (m_vertex)
            gl->glDetachShader(m_id, m_vertex->id());
        CHECK_GL_ERROR();
        if (m_fragment)
            gl->glDetachShader(m_id, m_fragment->id());
        CHECK_GL_ERROR();
    }
    struct Stage
    {
        OGLShader* shader;
        const char* heading;
    };
    // Vertex comes before fragment, and a shader already compiled is skipped. A null shader or a
    // failed compile stops here, before anything is attached.
    for (const Stage& s : {Stage{m_vertex, "Compiling Vertex Shader..."}, Stage{m_fragment, "Compiling Fragment Shader..."}}) {
        if (s.shader && s.shader->isCompiled())
            continue;
        printGLInfo("%s", s.heading);
        if (!s.shader || !s.shader->compile()) {
            printGLError("compile ERROR!");
            return false;
        }
        printGLNotice("OK!\n");
    }
    if (!gl || !m_id) {
        m_linked = false;
        printGLError("Error: unable to link shader program");
        return false;
    }
    gl->glAttachShader(m_id, m_vertex->id());
    CHECK_GL_ERROR();
    gl->glAttachShader(m_id, m_fragment->id());
    CHECK_GL_ERROR();
    // Attribute locations set by bindAttribLocation take effect with this call.
    gl->glLinkProgram(m_id);
    CHECK_GL_ERROR();
    GLint status = GL_FALSE;
    gl->glGetProgramiv(m_id, GL_LINK_STATUS, &status);
    CHECK_GL_ERROR();
    if (status == GL_TRUE) {
        m_linked = true;
        return true;
    }
    m_linked = false;
    // After a failed link the shaders are detached, so the next link attaches them to an empty
    // program.
    gl->glDetachShader(m_id, m_vertex->id());
    CHECK_GL_ERROR();
    gl->glDetachShader(m_id, m_fragment->id());
    CHECK_GL_ERROR();
    printGLError("Error: unable to link shader program");
    return false;
}

void OGLShaderProgram::use()
{
    if (!m_id || !m_linked || !g_glFunctions)
        return;
    g_glFunctions->glUseProgram(m_id);
    CHECK_GL_ERROR();
}

void OGLShaderProgram::unuse()
{
    if (!g_glFunctions)
        return;
    CHECK_GL_ERROR();
    // Errors are checked before the unbind, so they are reported against the program still in use.
    g_glFunctions->glUseProgram(0);
}

int OGLShaderProgram::uniformLocation(const char* name)
{
    if (!g_glFunctions || !name)
        return -1;
    int location = g_glFunctions->glGetUniformLocation(m_id, name);
    // Returning -1 to the caller lets each setter skip its GL call; GL itself ignores -1
    // locations.
    if (location == -1)
        printGLError("Error: can't find uniform variable \"%s\"", name);
    CHECK_GL_ERROR();
    return location;
}

int OGLShaderProgram::attribLocation(const char* name)
{
    if (!g_glFunctions || !name)
        return -1;
    int location = g_glFunctions->glGetAttribLocation(m_id, name);
    if (location == -1)
        printGLError("Error: can't find vertex attribute \"%s\"", name);
    CHECK_GL_ERROR();
    return location;
}

int OGLShaderProgram::bindAttribLocation(int location, const char* name)
{
    if (!g_glFunctions || !name)
        return -1;
    g_glFunctions->glBindAttribLocation(m_id, GLuint(location), name);
    CHECK_GL_ERROR();
    return 0;
}

// Locations are handed out from the top down. With g_maxVertexAttribs 16, the first call gets 15
// and the second 14. A slot beyond the table grows it, filling new entries with -1. Every call
// uses up a location, even one that repeats a slot, and the result is bindAttribLocation's 0 on
// success.
int OGLShaderProgram::addAttribute(int slot, const char* name)
{
    if (!g_glFunctions || !name || slot < 0) {
        printGLError("Error: can't add vertex attribute \"%s\"", name ? name : "(null)");
        return -1;
    }
    if (g_maxVertexAttribs <= 0)
        g_glFunctions->glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &g_maxVertexAttribs);
    int location = g_maxVertexAttribs - (m_attributesAdded + 1);
    if (location < 0) {
        printGLError("Error: can't add vertex attribute \"%s\"", name);
        return -1;
    }
    if (size_t(slot) >= m_attributes.size())
        m_attributes.resize(size_t(slot) + 1, -1);
    ++m_attributesAdded;
    m_attributes[size_t(slot)] = location;
    return bindAttribLocation(location, name);
}

int OGLShaderProgram::attributeLocation(int slot) const
{
    if (slot < 0 || size_t(slot) >= m_attributes.size())
        return -1;
    // Slots never given a location read -1 from the fill.
    return m_attributes[size_t(slot)];
}

bool OGLShaderProgram::getUniform(const char* name, float* out)
{
    int location = uniformLocation(name);
    if (location == -1 || !out)
        return false;
    // The out array must have room for every component of the uniform's type; only the name is
    // checked here.
    g_glFunctions->glGetUniformfv(m_id, location, out);
    CHECK_GL_ERROR();
    return true;
}

bool OGLShaderProgram::getUniform(const char* name, int* out)
{
    int location = uniformLocation(name);
    if (location == -1 || !out)
        return false;
    g_glFunctions->glGetUniformiv(m_id, location, out);
    CHECK_GL_ERROR();
    return true;
}

// One lookup, then one GL call when the uniform exists.
#define KOVA_SET_UNIFORM(call)                 \
    int location = uniformLocation(name);      \
    if (location == -1)                        \
        return false;                          \
    g_glFunctions->call;                       \
    return true

bool OGLShaderProgram::setUniform(const char* name, float x) { KOVA_SET_UNIFORM(glUniform1f(location, x)); }
bool OGLShaderProgram::setUniform(const char* name, int x) { KOVA_SET_UNIFORM(glUniform1i(location, x)); }
bool OGLShaderProgram::setUniform(const char* name, unsigned x) { KOVA_SET_UNIFORM(glUniform1ui(location, x)); }
bool OGLShaderProgram::setUniform(const char* name, float x, float y)
{
    KOVA_SET_UNIFORM(glUniform2f(location, x, y));
}
bool OGLShaderProgram::setUniform(const char* name, int x, int y) { KOVA_SET_UNIFORM(glUniform2i(location, x, y)); }
bool OGLShaderProgram::setUniform(const char* name, unsigned x, unsigned y)
{
    KOVA_SET_UNIFORM(glUniform2ui(location, x, y));
}
bool OGLShaderProgram::setUniform(const char* name, float x, float y, float z)
{
    KOVA_SET_UNIFORM(glUniform3f(location, x, y, z));
}
bool OGLShaderProgram::setUniform(const char* name, int x, int y, int z)
{
    KOVA_SET_UNIFORM(glUniform3i(location, x, y, z));
}
bool OGLShaderProgram::setUniform(const char* name, unsigned x, unsigned y, unsigned z)
{
    KOVA_SET_UNIFORM(glUniform3ui(location, x, y, z));
}
bool OGLShaderProgram::setUniform(const char* name, float x, float y, float z, float w)
{
    KOVA_SET_UNIFORM(glUniform4f(location, x, y, z, w));
}
bool OGLShaderProgram::setUniform(const char* name, int x, int y, int z, int w)
{
    KOVA_SET_UNIFORM(glUniform4i(location, x, y, z, w));
}
bool OGLShaderProgram::setUniform(const char* name, unsigned x, unsigned y, unsigned z, unsigned w)
{
    KOVA_SET_UNIFORM(glUniform4ui(location, x, y, z, w));
}
// The long overloads narrow each value to GLint and the double overloads narrow to float, so
// values outside those ranges do not keep their values.
bool OGLShaderProgram::setUniform(const char* name, long x) { KOVA_SET_UNIFORM(glUniform1i(location, GLint(x))); }
bool OGLShaderProgram::setUniform(const char* name, long x, long y)
{
    KOVA_SET_UNIFORM(glUniform2i(location, GLint(x), GLint(y)));
}
bool OGLShaderProgram::setUniform(const char* name, long x, long y, long z)
{
    KOVA_SET_UNIFORM(glUniform3i(location, GLint(x), GLint(y), GLint(z)));
}
bool OGLShaderProgram::setUniform(const char* name, long x, long y, long z, long w)
{
    KOVA_SET_UNIFORM(glUniform4i(location, GLint(x), GLint(y), GLint(z), GLint(w)));
}
bool OGLShaderProgram::setUniform(const char* name, double x) { KOVA_SET_UNIFORM(glUniform1f(location, float(x))); }
bool OGLShaderProgram::setUniform(const char* name, double x, double y)
{
    KOVA_SET_UNIFORM(glUniform2f(location, float(x), float(y)));
}
bool OGLShaderProgram::setUniform(const char* name, double x, double y, double z)
{
    KOVA_SET_UNIFORM(glUniform3f(location, float(x), float(y), float(z)));
}
bool OGLShaderProgram::setUniform(const char* name, double x, double y, double z, double w)
{
    KOVA_SET_UNIFORM(glUniform4f(location, float(x), float(y), float(z), float(w)));
}
// The pair becomes a vec2 of floats.
bool OGLShaderProgram::setUniform(const char* name, const double (&pair)[2])
{
    KOVA_SET_UNIFORM(glUniform2f(location, float(pair[0]), float(pair[1])));
}
bool OGLShaderProgram::setUniform(const char* name, const Point3& p)
{
    KOVA_SET_UNIFORM(glUniform3f(location, float(p.x), float(p.y), float(p.z)));
}
// Components go in r, g, b, a order to a vec4.
bool OGLShaderProgram::setUniform(const char* name, const ColorRGBA& c)
{
    KOVA_SET_UNIFORM(glUniform4f(location, float(c.r), float(c.g), float(c.b), float(c.a)));
}
bool OGLShaderProgram::setUniform1v(const char* name, int count, const float* v)
{
    KOVA_SET_UNIFORM(glUniform1fv(location, count, v));
}
bool OGLShaderProgram::setUniform1v(const char* name, int count, const int* v)
{
    KOVA_SET_UNIFORM(glUniform1iv(location, count, v));
}
bool OGLShaderProgram::setUniform2v(const char* name, int count, const float* v)
{
    KOVA_SET_UNIFORM(glUniform2fv(location, count, v));
}
bool OGLShaderProgram::setUniform2v(const char* name, int count, const int* v)
{
    KOVA_SET_UNIFORM(glUniform2iv(location, count, v));
}
bool OGLShaderProgram::setUniform3v(const char* name, int count, const float* v)
{
    KOVA_SET_UNIFORM(glUniform3fv(location, count, v));
}
bool OGLShaderProgram::setUniform3v(const char* name, int count, const int* v)
{
    KOVA_SET_UNIFORM(glUniform3iv(location, count, v));
}
bool OGLShaderProgram::setUniform4v(const char* name, int count, const float* v)
{
    KOVA_SET_UNIFORM(glUniform4fv(location, count, v));
}
bool OGLShaderProgram::setUniform4v(const char* name, int count, const int* v)
{
    KOVA_SET_UNIFORM(glUniform4iv(location, count, v));
}
// count is the number of matrices; transpose tells GL the values are row-major.
bool OGLShaderProgram::setUniformMatrix2(const char* name, int count, bool transpose, const float* v)
{
    KOVA_SET_UNIFORM(glUniformMatrix2fv(location, count, transpose ? GL_TRUE : GL_FALSE, v));
}
bool OGLShaderProgram::setUniformMatrix3(const char* name, int count, bool transpose, const float* v)
{
    KOVA_SET_UNIFORM(glUniformMatrix3fv(location, count, transpose ? GL_TRUE : GL_FALSE, v));
}
bool OGLShaderProgram::setUniformMatrix4(const char* name, int count, bool transpose, const float* v)
{
    KOVA_SET_UNIFORM(glUniformMatrix4fv(location, count, transpose ? GL_TRUE : GL_FALSE, v));
}

#undef KOVA_SET_UNIFORM

bool OGLShaderProgram::setTextureUniform(const char* name, const OGLTexture& texture, int unit)
{
    return setTextureUniform(name, texture.id(), unit);
}

bool OGLShaderProgram::setTextureUniform(const char* name, GLuint texture, int unit)
{
    if (!g_glFunctions)
        return false;
    // The unit is activated and the texture bound before the uniform lookup, so the binding
    // happens even when the sampler is missing, and this unit stays active afterwards.
    g_glFunctions->glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    g_glFunctions->glBindTexture(GL_TEXTURE_2D, texture);
    int location = uniformLocation(name);
    if (location == -1)
        return false;
    g_glFunctions->glUniform1i(location, unit);
    return true;
}

bool OGLShaderProgram::setVertexAttrib(int location, float x)
{
    if (g_glFunctions)
        g_glFunctions->glVertexAttrib1f(GLuint(location), x);
    // The result is true whether or not a GL call was made.
    return true;
}

bool OGLShaderProgram::setVertexAttrib(int location, float x, float y)
{
    if (g_glFunctions)
        g_glFunctions->glVertexAttrib2f(GLuint(location), x, y);
    return true;
}

bool OGLShaderProgram::setVertexAttrib(int location, float x, float y, float z)
{
    if (g_glFunctions)
        g_glFunctions->glVertexAttrib3f(GLuint(location), x, y, z);
    return true;
}

bool OGLShaderProgram::setVertexAttrib(int location, float x, float y, float z, float w)
{
    if (g_glFunctions)
        g_glFunctions->glVertexAttrib4f(GLuint(location), x, y, z, w);
    return true;
}

// ---------------------------------------------------------------- OGLShaderManager

OGLShaderManager::OGLShaderManager()
{
    // Space for the starting capacity of 5 each is reserved up front; the counters report the
    // capacity this class doubles, not the vectors' own.
    m_vertexShaders.reserve(size_t(m_vertexCapacity));
    m_fragmentShaders.reserve(size_t(m_fragmentCapacity));
    m_programs.reserve(size_t(m_programCapacity));
}

OGLShaderManager::~OGLShaderManager()
{
    // Programs first: they refer to the shaders.
    m_programs.clear();
    m_vertexShaders.clear();
    m_fragmentShaders.clear();
}

void OGLShaderManager::addVertexShader(OGLShader* shader)
{
    // The capacity doubles when the list is full: adding the sixth shader raises 5 to 10, and
    // adding the eleventh raises it to 20.
    if (int(m_vertexShaders.size()) >= m_vertexCapacity) {
        m_vertexCapacity *= 2;
        m_vertexShaders.reserve(size_t(m_vertexCapacity));
    }
    // The unique_ptr takes ownership, so the shader is deleted with the manager.
    m_vertexShaders.emplace_back(shader);
}

void OGLShaderManager::addFragmentShader(OGLShader* shader)
{
    if (int(m_fragmentShaders.size()) >= m_fragmentCapacity) {
        m_fragmentCapacity *= 2;
        m_fragmentShaders.reserve(size_t(m_fragmentCapacity));
    }
    m_fragmentShaders.emplace_back(shader);
}

void OGLShaderManager::addProgram(OGLShaderProgram* program)
{
    if (int(m_programs.size()) >= m_programCapacity) {
        m_programCapacity *= 2;
        m_programs.reserve(size_t(m_programCapacity));
    }
    m_programs.emplace_back(program);
}

OGLShaderProgram* OGLShaderManager::createProgram(const char* vertexPath, const char* fragmentPath, bool compile)
{
    OGLShader* vertex = OGLShader::initVertex(vertexPath, compile);
    OGLShader* fragment = OGLShader::initFragment(fragmentPath, compile);
    // The program is built, and linked when compile is set, before the shaders are stored, and it
    // is stored even when loading or linking failed.
    auto* program = new OGLShaderProgram(vertex, fragment, compile);
    addVertexShader(vertex);
    addFragmentShader(fragment);
    addProgram(program);
    return program;
}

OGLShaderProgram* OGLShaderManager::createProgramWithFragment(const char* vertexPath, OGLShader* fragment,
                                                              bool compile)
{
    OGLShader* vertex = OGLShader::initVertex(vertexPath, compile);
    // The fragment shader passed in is not added to the lists, so this manager neither reloads nor
    // deletes it; the same holds for the vertex shader in createProgramWithVertex and both shaders
    // in createProgramFromShaders.
    auto* program = new OGLShaderProgram(vertex, fragment, compile);
    addVertexShader(vertex);
    addProgram(program);
    return program;
}

OGLShaderProgram* OGLShaderManager::createProgramWithVertex(OGLShader* vertex, const char* fragmentPath,
                                                            bool compile)
{
    OGLShader* fragment = OGLShader::initFragment(fragmentPath, compile);
    auto* program = new OGLShaderProgram(vertex, fragment, compile);
    addFragmentShader(fragment);
    addProgram(program);
    return program;
}

OGLShaderProgram* OGLShaderManager::createProgramFromShaders(OGLShader* vertex, OGLShader* fragment, bool compile)
{
    auto* program = new OGLShaderProgram(vertex, fragment, compile);
    addProgram(program);
    return program;
}

void OGLShaderManager::reloadAll()
{
    // A shader whose file cannot be read keeps its old source and compiled state and is not
    // recompiled here.
    for (auto& s : m_vertexShaders)
        if (s->loadSource())
            s->compile();
    for (auto& s : m_fragmentShaders)
        if (s->loadSource())
            s->compile();
    // Every program is linked again, even ones already linked; link first detaches their shaders.
    for (auto& p : m_programs)
        p->link();
}

OGLShaderProgram* createPhongProgram()
{
    // Deleting the old manager deletes the previous program too, so pointers returned by an
    // earlier call no longer refer to live objects.
    delete g_phongShaderManager;
    g_phongShaderManager = new OGLShaderManager;
    // The relative paths are opened by fopen against the process's working directory.
    g_phongProgram = g_phongShaderManager->createProgram("../Vexor/src/shaders/shadUniformPhong.vert",
                                                         "../Vexor/src/shaders/shadUniformPhong.frag", true);
    return g_phongProgram;
}
