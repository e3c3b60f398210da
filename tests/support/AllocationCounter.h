#pragma once

namespace qn::test
{
// Counts heap allocations made on the current thread while an instance is alive, through the
// replaced global operator new of the test binary.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    long count() const;

private:
    long start;
    bool wasCounting;
};
} // namespace qn::test
