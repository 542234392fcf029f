#pragma once
// A vertex buffer filled on the CPU and sent to GL once. Up to 30 attribute slots: 0 position,
// 1 normal, 2 colour, 3 texture coordinate (client-state arrays); slots 5..29 feed the generic
// vertex attributes 1..25; slot 4 is never drawn. After upload the buffer holds one block per
// used slot, in slot order, without interleaving; the CPU copies are gone.

#include "Vexor/GLFunctions.h"

#include <vector>

class OGLVertexBuffer
{
public:
    static constexpr int kSlots = 30;
    enum State { Constructed = 0, Building = 1, Uploaded = 2 };

    OGLVertexBuffer(GLenum mode, GLenum usage);
    ~OGLVertexBuffer();
    OGLVertexBuffer(const OGLVertexBuffer&) = delete;
    OGLVertexBuffer& operator=(const OGLVertexBuffer&) = delete;

    // Capacity 10; slots 0..3 with 3, 3, 4 and 3 components; ready for vertices.
    void setupStandardAttributes();
    // While building: generic slot index + 4 with that many components (1..4).
    void addAttribute(int index, int components);

    void setNormal(double x, double y, double z);
    void setNormal(const double p[3]) { setNormal(p[0], p[1], p[2]); }
    void setColor(double r, double g, double b, double a);
    void setTexCoord(double u, double v, double w);
    // The current value of generic slot index + 4; returns that slot.
    int setAttribute(int index, double a, double b = 0, double c = 0, double d = 0);

    // While building: a vertex at (x, y, z) with the current value of every other used slot.
    void addVertex(double x, double y, double z);
    void addVertex(const double p[3]) { addVertex(p[0], p[1], p[2]); }

    void upload();
    // Draws every vertex once uploaded; nothing before.
    void draw();
    // While building: every used slot's values on the console.
    void print() const;

    GLuint id() const { return m_buffer; }
    int state() const { return m_state; }
    GLenum mode() const { return m_mode; }
    int vertexCount() const { return m_count; }
    int capacity() const { return m_capacity; }
    // Floats per vertex of a slot, -1 when free.
    int components(int slot) const { return m_components[slot]; }
    // Byte offset and size of a slot's block after upload (-1 and 0 for a free slot).
    int offset(int slot) const { return m_offset[slot]; }
    int size(int slot) const { return m_size[slot]; }
    // The CPU array of a slot while building (components x capacity floats).
    const std::vector<float>& data(int slot) const { return m_data[slot]; }

private:
    void grow();
    void writeAttribute(int slot, int vertex, double a, double b, double c, double d);
    void setCurrent(int slot, double a, double b, double c, double d);
    bool used(int slot) const { return m_components[slot] > 0; }

    GLuint m_buffer = 0;
    std::vector<float> m_data[kSlots];
    double m_current[kSlots][4] = {};
    int m_offset[kSlots];
    int m_components[kSlots];
    int m_size[kSlots] = {};
    int m_count = 0;
    int m_capacity = 0;
    int m_state = Constructed;
    GLenum m_mode;
    GLenum m_usage;
};
