// Freed preview-sized buffers stay with the process for the next preview (no fresh pages to
// fault in), while full-size photo buffers still go back to the system at once.
#include "effects/WorkingMemory.h"

#include <QTest>
#include <cstdlib>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

class TestWorkingMemory : public QObject
{
    Q_OBJECT

private slots:
    void previewBuffersAreKeptPhotoBuffersReturned();
};

void TestWorkingMemory::previewBuffersAreKeptPhotoBuffersReturned()
{
#if !defined(__GLIBC__)
    QSKIP("The kept buffers are a glibc setting");
#elif defined(__SANITIZE_ADDRESS__)
    QSKIP("The address sanitizer has an allocator of its own");
#else
    WorkingMemory::keepFreedBuffers();
    auto touched = [](size_t size) {
        auto *bytes = static_cast<volatile unsigned char *>(std::malloc(size));
        if (bytes) {
            for (size_t i = 0; i < size; i += 4096)
                bytes[i] = 1;
        }
        return bytes;
    };

    constexpr size_t kLayer = size_t(8) << 20; // a fitted photo's layer is about 5 MB
    const struct mallinfo2 before = mallinfo2();
    volatile unsigned char *layer = touched(kLayer);
    QVERIFY(layer);
    QCOMPARE(mallinfo2().hblkhd, before.hblkhd); // from the heap, not a mapping of its own
    std::free(const_cast<unsigned char *>(layer));
    QVERIFY(mallinfo2().fordblks >= kLayer); // kept, not trimmed

    constexpr size_t kPhoto = size_t(96) << 20; // a 24 MP photo
    volatile unsigned char *photo = touched(kPhoto);
    QVERIFY(photo);
    QVERIFY(mallinfo2().hblkhd >= before.hblkhd + kPhoto);
    std::free(const_cast<unsigned char *>(photo));
    QCOMPARE(mallinfo2().hblkhd, before.hblkhd);
#endif
}

QTEST_GUILESS_MAIN(TestWorkingMemory)
#include "tst_workingmemory.moc"
