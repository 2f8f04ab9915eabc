// The abstract iterator over a container of elements of type T.
#pragma once

namespace Orvanta {

// An iterator is positioned at an element or done. It holds no reference
// on its container: removing the element at its position, or ending the
// container, leaves it unusable.
template <class T>
class TIterator {
public:
    virtual ~TIterator() {}

    // True when there is no element at the position.
    virtual bool done() const = 0;
    // The element at the position, then moves on; the container's spare
    // element when done.
    virtual const T& next() = 0;
    // The element at the position, then moves back (to done from the
    // first element); the container's spare element when done.
    virtual const T& previous() = 0;
    // The element at the position without moving; the spare element when done.
    virtual const T& current() const = 0;
    // Moves to the first element.
    virtual void first() = 0;
    // Moves to the last element.
    virtual void last() = 0;
};

}  // namespace Orvanta
