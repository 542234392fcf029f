/*
 * Tests shader files and programs on a live context. OGLShader reads and compiles one file,
 * OGLShaderProgram links two shaders and sets uniforms and attributes, and OGLShaderManager owns
 * the shaders and programs it creates and reloads them. Each test writes small GLSL files with
 * writeFile, builds a shader or program from their paths, and checks the flags it reports, GL's
 * own state and the lines in log(). The boolean given to initVertex, initFragment and
 * createProgram chooses whether compiling, and for a program linking, happens at once. The last
 * tests load the program's own shaders from the source tree.
 */
#include "GLTestSupport.h"

#include "Vexor/OGLShader.h"
#include "Vexor/OGLTexture.h"

#include <QDir>
#include <cmath>
#include <set>
#include <string>

using kova::test::countLines;
using kova::test::log;
using kova::test::writeFile;

namespace {

// Minimal shaders; tint in kFragment is the uniform the setter tests look for.
const char* kVertex = "#version 120\nvoid main() { gl_Position = ftransform(); }\n";
const char* kFragment = "#version 120\nuniform vec4 tint;\nvoid main() { gl_FragColor = tint; }\n";

// A program whose uniforms cover the setter overloads.
const char* kManyUniforms = R"(#version 130
uniform float f1;
uniform vec2 f2;
uniform vec3 f3;
uniform vec4 f4;
uniform int i1;
uniform ivec2 i2;
uniform ivec3 i3;
uniform ivec4 i4;
uniform uint u1;
uniform uvec4 u4;
uniform float fa[3];
uniform mat3 m3;
void main() {
  vec4 s = vec4(f1) + vec4(f2, 0.0, 0.0) + vec4(f3, 0.0) + f4 + vec4(float(i1)) + vec4(vec2(i2), 0.0, 0.0)
         + vec4(vec3(i3), 0.0) + vec4(i4) + vec4(float(u1)) + vec4(u4) + vec4(fa[0] + fa[1] + fa[2])
         + vec4(m3[0] + m3[1] + m3[2], 0.0);
  gl_FragColor = s;
}
)";

class OGLShaderTest : public kova::test::GLTest
{
protected:
    // The program GL has current, read back to see what use and unuse change.
    GLint currentProgram()
    {
        GLint p = 0;
        gl()->glGetIntegerv(GL_CURRENT_PROGRAM, &p);
        return p;
    }
};

// A shader from the program's own resources in the source tree.
std::string shippedShader(const std::string& name)
{
    return std::string(KOVA_SOURCE_DIR) + "/Resources/shaders/" + name;
}

TEST_F(OGLShaderTest, MissingFileIsReportedAndTheLinkFailsToCompile)
{
    writeFile("ok.frag", kFragment);
    OGLShaderManager manager;
    OGLShaderProgram* p = manager.createProgram("no/such.vert", "ok.frag", true);
    ASSERT_NE(p, nullptr);
    // The vertex file is missing, so the link is never attempted: no "unable to link" line
    // appears, and "Not vertex shader" comes before "compile ERROR!".
    EXPECT_FALSE(p->isLinked());
    EXPECT_FALSE(manager.vertexShader(0)->hasSource());
    ASSERT_GE(log().lines.size(), 2u);
    EXPECT_EQ(log().lines[0].text, "Not vertex shader no/such.vert");
    EXPECT_TRUE(log().contains("compile ERROR!")) << log().dump();
    EXPECT_LT(log().dump().find("Not vertex shader"), log().dump().find("compile ERROR!"));
    EXPECT_FALSE(log().contains("Error: unable to link"));

    // Using the unlinked program leaves whatever program is current.
    OGLShaderProgram* good = manager.createProgram("missing-too.vert", "ok.frag", false);
    EXPECT_FALSE(good->isLinked());
    EXPECT_EQ(currentProgram(), 0);
    // use on an unlinked program leaves the current program at 0 and raises no GL error.
    p->use();
    EXPECT_EQ(currentProgram(), 0);
    EXPECT_TRUE(kova::test::drainGLErrors().empty());
}

TEST_F(OGLShaderTest, ReadableFileWithoutCompileStillSaysNotShader)
{
    writeFile("plain.vert", kVertex);
    // With compile false, the shader reads its file but stays uncompiled, and the same "Not vertex
    // shader" line is printed.
    OGLShader* s = OGLShader::initVertex("plain.vert", false);
    EXPECT_TRUE(s->hasSource());
    EXPECT_FALSE(s->isCompiled());
    EXPECT_EQ(log().lines.at(0).text, "Not vertex shader plain.vert");
    delete s;
    // A null path gives a shader without source.
    OGLShader* f = OGLShader::initFragment(nullptr, true);
    EXPECT_FALSE(f->hasSource());
    EXPECT_TRUE(log().contains("Not fragment shader"));
    delete f;
}

TEST_F(OGLShaderTest, SourceEndsAtByte0xFFAndBaseNameIsTheLastComponent)
{
    QDir().mkpath("sub/dir");
    // The source stops at the first 0xFF byte, so the text after it is never compiled.
    writeFile("sub/dir/cut.vert", std::string(kVertex) + "\xFF" + "garbage that would not compile");
    std::unique_ptr<OGLShader> s(OGLShader::initVertex("sub/dir/cut.vert", true));
    EXPECT_STREQ(s->source(), kVertex);
    EXPECT_STREQ(s->baseName(), "cut.vert");
    EXPECT_TRUE(s->isCompiled()) << log().dump();
    EXPECT_TRUE(log().contains("Successfully Compiled: cut.vert"));

    writeFile("bare.vert", kVertex);
    std::unique_ptr<OGLShader> bare(OGLShader::initVertex("bare.vert", false));
    EXPECT_STREQ(bare->baseName(), "bare.vert");
    // This mixed-separator path reaches no readable file, so the shader has no source.
    std::unique_ptr<OGLShader> back(OGLShader::initVertex("sub\\dir/../dir\\back.vert", false));
    EXPECT_FALSE(back->hasSource());

    // An empty file is a source (of no text) that does not compile.
    writeFile("empty.vert", "");
    std::unique_ptr<OGLShader> empty(OGLShader::initVertex("empty.vert", true));
    EXPECT_TRUE(empty->hasSource());
    EXPECT_FALSE(empty->isCompiled());
}

TEST_F(OGLShaderTest, CompileFailurePrintsWarningAndLogLiterally)
{
    // '%' in the file name and in the log must come out as written.
    writeFile("bad%d%s.frag", "#version 120\nvoid main() { gl_FragColor = undefinedThing; }\n");
    // Every line printed for the failure, both the warning and the compiler's log, is red.
    std::unique_ptr<OGLShader> s(OGLShader::initFragment("bad%d%s.frag", true));
    EXPECT_FALSE(s->isCompiled());
    EXPECT_TRUE(log().contains("Warning: \"bad%d%s.frag\" shader not compiled successfully.")) << log().dump();
    EXPECT_TRUE(log().contains("undefinedThing")) << log().dump();
    for (const auto& l : log().lines)
        EXPECT_EQ(l.color, QColor(255, 0, 0)) << l.text;
}

TEST_F(OGLShaderTest, SixthProgramDoublesEveryList)
{
    writeFile("v.vert", kVertex);
    writeFile("f.frag", kFragment);
    OGLShaderManager manager;
    std::vector<OGLShaderProgram*> made;
    // Five programs fill the initial capacity; the sixth doubles the program, vertex and fragment
    // lists to 10 each.
    for (int i = 0; i < 5; ++i)
        made.push_back(manager.createProgram("v.vert", "f.frag", true));
    EXPECT_EQ(manager.programCapacity(), 5);
    made.push_back(manager.createProgram("v.vert", "f.frag", true));
    EXPECT_EQ(manager.programCapacity(), 10);
    EXPECT_EQ(manager.vertexShaderCapacity(), 10);
    EXPECT_EQ(manager.fragmentShaderCapacity(), 10);
    ASSERT_EQ(manager.programCount(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(manager.program(i), made[size_t(i)]);
        EXPECT_TRUE(made[size_t(i)]->isLinked());
    }
    // Twelve compiles: each of the six programs compiles its own two shaders, even though all of
    // them read the same files.
    EXPECT_EQ(countLines(log(), "Successfully Compiled"), 12);
}

TEST_F(OGLShaderTest, MissingUniformIsFalseWithOneLineAndNoCall)
{
    writeFile("v.vert", kVertex);
    writeFile("f.frag", kFragment);
    OGLShaderManager manager;
    OGLShaderProgram* p = manager.createProgram("v.vert", "f.frag", true);
    ASSERT_TRUE(p->isLinked());
    p->use();
    EXPECT_EQ(currentProgram(), GLint(p->id()));
    log().clear();
    // A uniform the program lacks makes the setter return false after one error line, and no GL
    // call is made, so no GL error is queued.
    EXPECT_FALSE(p->setUniform("x", 1.0f, 2.0f, 3.0f, 4.0f));
    ASSERT_EQ(log().lines.size(), 1u);
    EXPECT_EQ(log().lines[0].text, "Error: can't find uniform variable \"x\"");
    EXPECT_EQ(p->uniformLocation("x"), -1);
    EXPECT_EQ(p->attribLocation("nothing"), -1);
    // A missing attribute also prints an error line.
    EXPECT_TRUE(log().contains("Error: can't find vertex attribute \"nothing\""));

    // ColorRGBA sets a vec4; reading it back gives 0.5 in the second component.
    EXPECT_TRUE(p->setUniform("tint", ColorRGBA{0.25, 0.5, 0.75, 1.0}));
    float tint[4] = {};
    EXPECT_TRUE(p->getUniform("tint", tint));
    EXPECT_FLOAT_EQ(tint[1], 0.5f);
    p->unuse();
    EXPECT_EQ(currentProgram(), 0);
    EXPECT_TRUE(kova::test::drainGLErrors().empty());
}

TEST_F(OGLShaderTest, TextureUniformBindsTheTextureAndPointsTheSamplerAtItsUnit)
{
    writeFile("v.vert", kVertex);
    writeFile("t.frag", "#version 120\nuniform sampler2D decal;\n"
                        "void main() { gl_FragColor = texture2D(decal, vec2(0.5)); }\n");
    OGLShaderManager manager;
    OGLShaderProgram* p = manager.createProgram("v.vert", "t.frag", true);
    ASSERT_TRUE(p->isLinked());
    const unsigned char pixel[4] = {255, 0, 0, 255};
    OGLTexture texture(1, 1, pixel, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    ASSERT_NE(texture.id(), 0u);
    p->use();
    // Binds the texture to unit 3 and sets the sampler to 3; the test checks both through GL.
    EXPECT_TRUE(p->setTextureUniform("decal", texture, 3));
    GLint unit = -1;
    g_glFunctions->glGetUniformiv(p->id(), p->uniformLocation("decal"), &unit);
    EXPECT_EQ(unit, 3);
    GLint bound = 0;
    g_glFunctions->glActiveTexture(GL_TEXTURE3);
    g_glFunctions->glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), texture.id());
    // Unit 0 is made active again so that later texture calls do not act on unit 3.
    g_glFunctions->glActiveTexture(GL_TEXTURE0);
    p->unuse();
    EXPECT_TRUE(kova::test::drainGLErrors().empty());
}

TEST_F(OGLShaderTest, EverySetterReachesItsUniform)
{
    writeFile("v.vert", kVertex);
    writeFile("many.frag", kManyUniforms);
    OGLShaderManager manager;
    OGLShaderProgram* p = manager.createProgram("v.vert", "many.frag", true);
    ASSERT_TRUE(p->isLinked()) << log().dump();
    p->use();
    float f[9] = {};
    int i[4] = {};

    EXPECT_TRUE(p->setUniform("f1", 1.5f));
    p->getUniform("f1", f);
    EXPECT_FLOAT_EQ(f[0], 1.5f);
    // Double overloads are converted to float.
    EXPECT_TRUE(p->setUniform("f1", 2.5));
    p->getUniform("f1", f);
    EXPECT_FLOAT_EQ(f[0], 2.5f);
    const double pair[2] = {3.0, 4.0};
    EXPECT_TRUE(p->setUniform("f2", pair));
    p->getUniform("f2", f);
    EXPECT_FLOAT_EQ(f[1], 4.0f);
    EXPECT_TRUE(p->setUniform("f3", Point3(1, 2, 3)));
    p->getUniform("f3", f);
    EXPECT_FLOAT_EQ(f[2], 3.0f);
    EXPECT_TRUE(p->setUniform("f3", 4.0, 5.0, 6.0));
    p->getUniform("f3", f);
    EXPECT_FLOAT_EQ(f[2], 6.0f);
    EXPECT_TRUE(p->setUniform("f4", 1.0, 2.0, 3.0, 9.0));
    p->getUniform("f4", f);
    EXPECT_FLOAT_EQ(f[3], 9.0f);
    EXPECT_TRUE(p->setUniform("i1", 7));
    p->getUniform("i1", i);
    EXPECT_EQ(i[0], 7);
    // true sets an int uniform to 1.
    EXPECT_TRUE(p->setUniform("i1", true));
    p->getUniform("i1", i);
    EXPECT_EQ(i[0], 1);
    // A pair of longs fills an ivec2.
    EXPECT_TRUE(p->setUniform("i2", 8L, 9L));
    p->getUniform("i2", i);
    EXPECT_EQ(i[1], 9);
    EXPECT_TRUE(p->setUniform("i3", 1, 2, 3));
    p->getUniform("i3", i);
    EXPECT_EQ(i[2], 3);
    EXPECT_TRUE(p->setUniform("i4", 1, 2, 3, 4));
    p->getUniform("i4", i);
    EXPECT_EQ(i[3], 4);
    EXPECT_TRUE(p->setUniform("u1", 5u));
    p->getUniform("u1", i);
    EXPECT_EQ(i[0], 5);
    EXPECT_TRUE(p->setUniform("u4", 1u, 2u, 3u, 6u));
    p->getUniform("u4", i);
    EXPECT_EQ(i[3], 6);
    const float arr[3] = {0.5f, 1.5f, 2.5f};
    // setUniform1v writes all three elements; the last one is read back by its name, "fa[2]".
    EXPECT_TRUE(p->setUniform1v("fa", 3, arr));
    p->getUniform("fa[2]", f);
    EXPECT_FLOAT_EQ(f[0], 2.5f);
    const float m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // With transpose true, m is read by rows, so the first column of m3 is (1, 4, 7) and f[1] is
    // 4.
    EXPECT_TRUE(p->setUniformMatrix3("m3", 1, true, m));
    p->getUniform("m3", f);
    EXPECT_FLOAT_EQ(f[1], 4.0f); // transposed
    EXPECT_TRUE(kova::test::drainGLErrors().empty()) << log().dump();
    p->unuse();
}

TEST_F(OGLShaderTest, AttributesAreHandedOutFromTheTopOfTheRange)
{
    writeFile("v.vert", "#version 120\nattribute vec4 a;\nattribute vec4 b;\n"
                        "void main() { gl_Position = a + b; }\n");
    writeFile("f.frag", "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n");
    OGLShaderManager manager;
    OGLShaderProgram* p = manager.createProgram("v.vert", "f.frag", false);
    // Reset so that the first addAttribute must read GL_MAX_VERTEX_ATTRIBS, as the next check
    // confirms.
    g_maxVertexAttribs = 0; // nothing has read the limit yet
    // addAttribute returns 0 on success, and locations are handed out from the top: the first
    // attribute added gets limit - 1 and the second gets limit - 2.
    EXPECT_EQ(p->addAttribute(3, "a"), 0);
    GLint limit = 0;
    gl()->glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &limit);
    EXPECT_EQ(g_maxVertexAttribs, limit);
    EXPECT_EQ(p->addAttribute(0, "b"), 0);
    EXPECT_EQ(p->attributeLocation(3), limit - 1);
    EXPECT_EQ(p->attributeLocation(0), limit - 2);
    // Indices never added, here 1, 4 and -1, have location -1; a negative index is refused with
    // -1.
    EXPECT_EQ(p->attributeLocation(1), -1);
    EXPECT_EQ(p->attributeLocation(4), -1);
    EXPECT_EQ(p->attributeLocation(-1), -1);
    EXPECT_EQ(p->addAttribute(-2, "c"), -1);
    // After the link GL reports the same locations, so they were bound before linking.
    ASSERT_TRUE(p->link()) << log().dump();
    EXPECT_EQ(p->attribLocation("a"), limit - 1);
    EXPECT_EQ(p->attribLocation("b"), limit - 2);
}

TEST_F(OGLShaderTest, LinkErrorIsReportedAndTheProgramStaysUnlinked)
{
    writeFile("v.vert", kVertex);
    // The fragment shader reads a varying that the vertex shader never writes, so the link fails.
    writeFile("f.frag", "#version 120\nvarying vec4 neverWritten;\nvoid main() { gl_FragColor = neverWritten; }\n");
    OGLShaderManager manager;
    OGLShaderProgram* p = manager.createProgram("v.vert", "f.frag", true);
    EXPECT_FALSE(p->isLinked());
    EXPECT_TRUE(log().contains("Error: unable to link shader program")) << log().dump();
}

TEST_F(OGLShaderTest, ReloadReadsEachShaderFromItsOwnCopyOfThePath)
{
    writeFile("v.vert", kVertex);
    writeFile("f.frag", kFragment);
    OGLShaderManager manager;
    OGLShaderProgram* p;
    {
        std::string vertexPath = "v.vert";
        std::string fragmentPath = "f.frag";
        // The paths come from buffers that are overwritten and destroyed right after creation, so
        // the manager must keep its own copies for reloadAll.
        p = manager.createProgram(vertexPath.c_str(), fragmentPath.c_str(), true);
        vertexPath.assign(100, 'x'); // the caller's buffers change and go
        fragmentPath.assign(100, 'y');
    }
    ASSERT_TRUE(p->isLinked());
    // The new uniform gain is found after the reload, so the reload read the file again and
    // relinked the program.
    writeFile("f.frag", "#version 120\nuniform vec4 tint;\nuniform float gain;\n"
                        "void main() { gl_FragColor = tint * gain; }\n");
    log().clear();
    manager.reloadAll();
    EXPECT_STREQ(manager.fragmentShader(0)->path(), "f.frag");
    EXPECT_TRUE(p->isLinked()) << log().dump();
    EXPECT_NE(p->uniformLocation("gain"), -1) << log().dump();

    // A shader that no longer compiles makes the next link fail, not crash.
    writeFile("f.frag", "#version 120\nvoid main() { oops }\n");
    manager.reloadAll();
    // The compile failure during the reload prints its error line; the test only needs it not to
    // crash.
    EXPECT_TRUE(log().contains("compile ERROR!"));
}

TEST_F(OGLShaderTest, PrependPutsTheOtherFileFirst)
{
    writeFile("body.frag", "void main() { gl_FragColor = c(); }\n");
    writeFile("head.glsl", "#version 120\nvec4 c() { return vec4(1.0); }");
    std::unique_ptr<OGLShader> s(OGLShader::initFragment("body.frag", false));
    // The head file's text goes in front of the existing source, joined by newlines as the
    // expected prefix shows, and the return value is the new source length.
    int n = s->prependSourceFile("head.glsl");
    EXPECT_EQ(n, int(std::string(s->source()).size()));
    EXPECT_EQ(std::string(s->source()).rfind("#version 120\nvec4 c() { return vec4(1.0); }\n\n\nvoid main()", 0), 0u);
    EXPECT_TRUE(s->compile()) << log().dump();
    // A missing file or a null path adds nothing and returns 0.
    EXPECT_EQ(s->prependSourceFile("none.glsl"), 0);
    EXPECT_EQ(s->prependSourceFile(nullptr), 0);
}

TEST_F(OGLShaderTest, PhongProgramFromTheLibraryShaders)
{
    for (const char* name : {"shadUniformPhong.vert", "shadUniformPhong.frag"}) {
        // createPhongProgram reads its shaders from ../Vexor/src/shaders relative to the working
        // directory, so the shipped files are copied there first.
        QDir().mkpath("../Vexor/src/shaders");
        writeFile(std::string("../Vexor/src/shaders/") + name,
                  kova::test::readFile(std::string(KOVA_SOURCE_DIR) + "/Vexor/src/shaders/" + name));
    }
    OGLShaderProgram* p = createPhongProgram();
    // The program and its manager are stored in globals; the test deletes the manager and clears
    // both so that no later test finds them.
    EXPECT_EQ(p, g_phongProgram);
    ASSERT_NE(g_phongShaderManager, nullptr);
    EXPECT_TRUE(p->isLinked()) << log().dump();
    delete g_phongShaderManager;
    g_phongShaderManager = nullptr;
    g_phongProgram = nullptr;
}

// The program's own shaders: they link on this driver and keep every uniform they declare
// (a uniform the compiler drops would print "can't find uniform" on every draw).
struct Shipped
{
    const char* vertex;
    const char* fragment;
    // The names of the uniforms each shader pair must keep active, without the built-in gl_ ones.
    std::set<std::string> uniforms;
};

TEST_F(OGLShaderTest, ShippedProgramsLinkAndKeepEveryUniform)
{
    const Shipped programs[] = {
        {"streamtubeDegenNew.vert", "streamtubeDegenNew.frag",
         {"color0", "color1", "radius", "p0", "p1", "L0Enabled", "L1Enabled"}},
        {"phongColor.vert", "phongColor.frag", {"color", "L0Enabled", "L1Enabled"}},
    };
    OGLShaderManager manager;
    for (const Shipped& s : programs) {
        SCOPED_TRACE(s.vertex);
        OGLShaderProgram* p =
            manager.createProgram(shippedShader(s.vertex).c_str(), shippedShader(s.fragment).c_str(), true);
        ASSERT_TRUE(p->isLinked()) << log().dump();
        GLint count = 0;
        gl()->glGetProgramiv(p->id(), GL_ACTIVE_UNIFORMS, &count);
        std::set<std::string> active;
        for (GLint k = 0; k < count; ++k) {
            char name[128];
            GLint size = 0;
            GLenum type = 0;
            gl()->glGetActiveUniform(p->id(), GLuint(k), sizeof name, nullptr, &size, &type, name);
            // Names starting with gl_ are built-ins and are left out of the comparison.
            if (std::string(name).rfind("gl_", 0) != 0)
                active.insert(name);
        }
        EXPECT_EQ(active, s.uniforms);
        p->use();
        for (const std::string& u : s.uniforms)
            EXPECT_NE(p->uniformLocation(u.c_str()), -1) << u;
        p->unuse();
    }
    // The stream-tube program was created first, so it is program 0.
    OGLShaderProgram* tube = manager.program(0);
    tube->use();
    // Double, bool and Point3 setters reach their uniforms, which are read back below as a float,
    // an int and three floats.
    EXPECT_TRUE(tube->setUniform("radius", 0.125));
    EXPECT_TRUE(tube->setUniform("L1Enabled", true));
    EXPECT_TRUE(tube->setUniform("p1", Point3(1, 2, 3)));
    float r = 0, p1[3] = {};
    int on = 0;
    tube->getUniform("radius", &r);
    tube->getUniform("L1Enabled", &on);
    tube->getUniform("p1", p1);
    EXPECT_FLOAT_EQ(r, 0.125f);
    EXPECT_EQ(on, 1);
    EXPECT_FLOAT_EQ(p1[2], 3.0f);
    tube->unuse();
    EXPECT_FALSE(log().contains("can't find")) << log().dump();
    EXPECT_TRUE(kova::test::drainGLErrors().empty());
}

} // namespace
