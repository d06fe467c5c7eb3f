/*
 * Stores vertices as x, y pairs in one process-wide block of floats that grows by doubling.
 */
#include "paint/AKVertexBuffer.h"

#include <algorithm>

AKVertexBuffer &AKVertexBuffer::shared()
{
    static AKVertexBuffer buffer;
    return buffer;
}

AKVertexBuffer::AKVertexBuffer()
    : m_data(std::make_unique<float[]>(2 * kInitialCapacity)), m_capacity(kInitialCapacity)
{
}

void AKVertexBuffer::grow()
{
    const std::size_t capacity = m_capacity * 2;
    auto data = std::make_unique<float[]>(2 * capacity);
    std::copy_n(m_data.get(), 2 * m_capacity, data.get());
    // The old block is freed here: pointers taken from data() earlier dangle.
    m_data = std::move(data);
    m_capacity = capacity;
}
