/*
 * Builds vertex data on the CPU as one float array per attribute slot, then packs it into one GL
 * array buffer. A component count of -1 marks a free slot. The constructor makes the buffer name
 * with every slot free. setupStandardAttributes enters Building, after which addAttribute may add
 * generic slots. The set* calls store a current value per slot, and addVertex copies the position
 * plus every used slot's current value into the next row. upload lays the used slots out block
 * after block, frees the CPU arrays and enters Uploaded. Only then does draw bind each block at
 * its offset.
 */
#include "Vexor/OGLVertexBuffer.h"

#include <cstdint>

namespace {

// draw starts here, so slot 4 (generic index 0) is uploaded but never enabled. Each later slot s
// feeds generic attribute s - 4.
constexpr int kFirstGeneric = 5;

// While a buffer is bound to GL_ARRAY_BUFFER, the pointer argument of the gl*Pointer calls is read
// as a byte offset into it, so the int offset is cast to a pointer.
const void* bufferOffset(int bytes)
{
    return reinterpret_cast<const void*>(static_cast<std::intptr_t>(bytes));
}

} // namespace

OGLVertexBuffer::OGLVertexBuffer(GLenum mode, GLenum usage) : m_mode(mode), m_usage(usage)
{
    // Offsets stay -1 until upload gives used slots a real position.
    for (int s = 0; s < kSlots; ++s) {
        m_offset[s] = -1;
        m_components[s] = -1;
    }
    // Without the GL table m_buffer stays 0, and the destructor then skips deletion.
    if (g_glFunctions)
        g_glFunctions->glGenBuffers(1, &m_buffer);
}

OGLVertexBuffer::~OGLVertexBuffer()
{
    if (g_glFunctions && m_buffer) {
        g_glFunctions->glDeleteBuffers(1, &m_buffer);
        g_glFunctions->glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
}

void OGLVertexBuffer::setupStandardAttributes()
{
    // Each standard array holds components x capacity floats. With capacity 10, the colour slot
    // starts with 40 zeros.
    m_capacity = 10;
    m_state = Building;
    m_count = 0;
    const int standard[4] = {3, 3, 4, 3};
    for (int s = 0; s < 4; ++s) {
        m_components[s] = standard[s];
        m_data[s].assign(std::size_t(standard[s]) * m_capacity, 0.0f);
    }
}

void OGLVertexBuffer::addAttribute(int index, int components)
{
    // Index 0 maps to slot 4, so only indices 0..25 are accepted. Other indices, component counts
    // outside 1..4, and calls outside Building change nothing.
    const int slot = index + 4;
    if (m_state != Building || slot < 4 || slot >= kSlots || components < 1 || components > 4)
        return;
    m_components[slot] = components;
    m_data[slot].assign(std::size_t(components) * m_capacity, 0.0f);
}

// All four values are kept whatever the slot's size. writeAttribute later copies only the first
// m_components[slot] of them, so a normal's fourth 0 is dropped.
void OGLVertexBuffer::setCurrent(int slot, double a, double b, double c, double d)
{
    m_current[slot][0] = a;
    m_current[slot][1] = b;
    m_current[slot][2] = c;
    m_current[slot][3] = d;
}

void OGLVertexBuffer::setNormal(double x, double y, double z)
{
    setCurrent(1, x, y, z, 0);
}

void OGLVertexBuffer::setColor(double r, double g, double b, double a)
{
    setCurrent(2, r, g, b, a);
}

void OGLVertexBuffer::setTexCoord(double u, double v, double w)
{
    setCurrent(3, u, v, w, 0);
}

// The slot is returned even when out of range. For example, index 30 returns 34 and stores
// nothing.
int OGLVertexBuffer::setAttribute(int index, double a, double b, double c, double d)
{
    const int slot = index + 4;
    if (slot >= 4 && slot < kSlots)
        setCurrent(slot, a, b, c, d);
    return slot;
}

// The vertex is counted before the check. With capacity 10, the tenth vertex makes the count 10,
// so the capacity becomes 20 before row 9 is written. resize keeps the old rows and zero-fills the
// new ones.
void OGLVertexBuffer::grow()
{
    ++m_count;
    if (m_count < m_capacity)
        return;
    m_capacity *= 2;
    for (int s = 0; s < kSlots; ++s)
        if (used(s))
            m_data[s].resize(std::size_t(m_components[s]) * m_capacity, 0.0f);
}

// A slot's row v starts at components x v floats. The doubles are narrowed to float.
void OGLVertexBuffer::writeAttribute(int slot, int vertex, double a, double b, double c, double d)
{
    const double values[4] = {a, b, c, d};
    float* out = m_data[slot].data() + std::size_t(m_components[slot]) * vertex;
    for (int i = 0; i < m_components[slot]; ++i)
        out[i] = float(values[i]);
}

void OGLVertexBuffer::addVertex(double x, double y, double z)
{
    if (m_state != Building)
        return;
    grow();
    // grow has already counted this vertex, so its row is count - 1.
    const int vertex = m_count - 1;
    writeAttribute(0, vertex, x, y, z, 0);
    // A slot whose current value was never set writes zeros, because m_current starts
    // zero-initialised.
    for (int s = 1; s < kSlots; ++s)
        if (used(s))
            writeAttribute(s, vertex, m_current[s][0], m_current[s][1], m_current[s][2], m_current[s][3]);
}

void OGLVertexBuffer::upload()
{
    // From Constructed no slot is used, so the buffer gets zero bytes and later draws show
    // nothing.
    if (m_state == Uploaded || !g_glFunctions)
        return;
    GLFunctions* gl = g_glFunctions;
    int total = 0;
    // Only m_count rows per slot are sent, not the whole capacity. With the standard slots and 100
    // vertices, the offsets are 0, 1200, 2400 and 4000, and the total is 5200 bytes.
    for (int s = 0; s < kSlots; ++s) {
        if (used(s)) {
            m_offset[s] = total;
            m_size[s] = m_components[s] * m_count * int(sizeof(float));
            total += m_size[s];
        } else {
            m_offset[s] = -1;
            m_size[s] = 0;
        }
    }
    gl->glBindBuffer(GL_ARRAY_BUFFER, m_buffer);
    // A null data pointer only allocates the storage; each block is then copied in with
    // glBufferSubData.
    gl->glBufferData(GL_ARRAY_BUFFER, total, nullptr, m_usage);
    for (int s = 0; s < kSlots; ++s)
        if (used(s) && m_size[s] > 0)
            gl->glBufferSubData(GL_ARRAY_BUFFER, m_offset[s], m_size[s], m_data[s].data());
    m_state = Uploaded;
    // Swapping with an empty vector releases the memory, which clear would keep. After this,
    // data() returns empty arrays.
    for (std::vector<float>& d : m_data)
        std::vector<float>().swap(d);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void OGLVertexBuffer::draw()
{
    if (m_state != Uploaded || !g_glFunctions)
        return;
    GLFunctions* gl = g_glFunctions;
    gl->glBindBuffer(GL_ARRAY_BUFFER, m_buffer);
    // Only the standard arrays this buffer holds.
    if (used(1)) {
        gl->glEnableClientState(GL_NORMAL_ARRAY);
        gl->glNormalPointer(GL_FLOAT, 0, bufferOffset(m_offset[1]));
    }
    if (used(2)) {
        gl->glEnableClientState(GL_COLOR_ARRAY);
        gl->glColorPointer(m_components[2], GL_FLOAT, 0, bufferOffset(m_offset[2]));
    }
    if (used(0)) {
        gl->glEnableClientState(GL_VERTEX_ARRAY);
        gl->glVertexPointer(m_components[0], GL_FLOAT, 0, bufferOffset(m_offset[0]));
    }
    if (used(3)) {
        gl->glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        gl->glTexCoordPointer(m_components[3], GL_FLOAT, 0, bufferOffset(m_offset[3]));
    }
    // Only generic slots from 5 up are enabled; slot 4 is skipped.
    for (int s = kFirstGeneric; s < kSlots; ++s) {
        if (used(s)) {
            gl->glEnableVertexAttribArray(GLuint(s - 4));
            gl->glVertexAttribPointer(GLuint(s - 4), m_components[s], GL_FLOAT, GL_FALSE, 0,
                                      bufferOffset(m_offset[s]));
        }
    }
    gl->glDrawArrays(m_mode, 0, m_count);
    // All four client arrays are disabled whether or not they were enabled above.
    gl->glDisableClientState(GL_NORMAL_ARRAY);
    gl->glDisableClientState(GL_COLOR_ARRAY);
    gl->glDisableClientState(GL_VERTEX_ARRAY);
    gl->glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    for (int s = kFirstGeneric; s < kSlots; ++s)
        if (used(s))
            gl->glDisableVertexAttribArray(GLuint(s - 4));
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void OGLVertexBuffer::print() const
{
    // The CPU arrays exist only while Building, since upload discards them.
    if (m_state != Building)
        return;
    for (int s = 0; s < kSlots; ++s) {
        if (!used(s))
            continue;
        printGLInfo("%d -- ", s);
        const int c = m_components[s];
        for (int v = 0; v < m_count; ++v) {
            const float* p = m_data[s].data() + std::size_t(c) * v;
            switch (c) {
            case 1: printGLInfo("(%f) ", p[0]); break;
            case 2: printGLInfo("(%f, %f) ", p[0], p[1]); break;
            case 3: printGLInfo("(%f, %f, %f) ", p[0], p[1], p[2]); break;
            // The default branch covers four components, the largest count addAttribute accepts.
            default: printGLInfo("(%f, %f, %f, %f) ", p[0], p[1], p[2], p[3]); break;
            }
        }
        printGLNotice("%s", "");
    }
}
