#pragma once

#include <string>
#include <vector>

namespace qn::test
{
// Counts calls into the C heap (malloc, calloc, realloc, free and the aligned forms) made on the
// current thread while an instance is alive. The host test binary replaces those functions for
// the whole process, so the calls of a loaded plug-in module, its operator new included, land
// here too; the operator-new counter of the other test binaries cannot see into a module.
class HeapCallCounter
{
public:
    HeapCallCounter();
    ~HeapCallCounter();
    HeapCallCounter(const HeapCallCounter&) = delete;
    HeapCallCounter& operator=(const HeapCallCounter&) = delete;

    long count() const;

    // The modules that made the first few calls ever counted on this thread (for failure messages).
    static std::vector<std::string> firstCallers();

    // False in sanitizer builds, where the sanitizer owns the allocator and nothing is counted.
    static bool available();

private:
    long start;
    bool wasCounting;
};
} // namespace qn::test
