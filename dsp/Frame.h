#pragma once

namespace mirel
{

// One stereo sample. Audio is full scale at +-1.0.
template <typename T> struct Frame
{
    T l;
    T r;
};

} // namespace mirel
