#pragma once

#include <cstddef>
#include <memory>

// The point-sprite vertices of one segment, shared by every canvas of the process (all
// drawing happens on the main thread). Starts with room for 64 vertices, doubles when a
// segment needs more, never shrinks: after warm-up a segment allocates nothing.
class AKVertexBuffer
{
public:
    static AKVertexBuffer &shared();

    static constexpr std::size_t kInitialCapacity = 64;

    std::size_t capacity() const { return m_capacity; }
    // Doubles the capacity, keeping the contents.
    void grow();
    void setVertex(std::size_t index, float x, float y)
    {
        m_data[2 * index] = x;
        m_data[2 * index + 1] = y;
    }
    const float *data() const { return m_data.get(); }

private:
    AKVertexBuffer();

    std::unique_ptr<float[]> m_data;
    std::size_t m_capacity = 0;
};
