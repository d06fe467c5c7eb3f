#pragma once

// The large buffers of the image pipeline (layers, planes, composites of a fitted photo, a
// few MB each) come and go with every preview. Fresh memory costs a page fault per 4 KB on its
// first touch, several times the work done on it here, so freed buffers of up to 16 MB are
// kept for the next preview (up to 128 MB in all) instead of going back to the system. Buffers
// of full-size photos still return at once. Called once at start-up; no-op off glibc.
namespace WorkingMemory {

void keepFreedBuffers();

} // namespace WorkingMemory
