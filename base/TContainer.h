// The abstract container of elements of type T, held by value.
#pragma once

#include <cstdint>

#include "base/TIterator.h"

namespace Orvanta {

// Keeps the element count and a spare element, `nullValue`, handed out
// whenever an operation has no element to give; no operation assigns it.
// The searches and positional access have generic forms built on
// iterators, for containers that do not give faster ones. Elements are
// compared with T's equality (identity for pointers); a container of
// pointers never deletes what they point to.
template <class T>
class TContainer {
public:
    TContainer() : nullValue(), count(0) {}
    TContainer(const TContainer&) = delete;
    TContainer& operator=(const TContainer&) = delete;
    virtual ~TContainer() {}

    // A new, empty container of the same kind; the caller owns it.
    virtual TContainer<T>* newInstance() const = 0;

    virtual int32_t total() const { return count; }
    virtual bool isEmpty() const { return total() == 0; }
    virtual int32_t size() const { return count; }

    // Adds the element; true unless the container refuses it.
    virtual bool add(const T& element) = 0;
    // Removes the first equal element; false when none is equal.
    virtual bool remove(const T& element) = 0;
    // Removes the first element equal to the iterator's current one, which
    // need not be the one at the iterator's position.
    virtual bool remove(TIterator<T>& iterator) = 0;
    // False when the index is out of range.
    virtual bool removeAt(int32_t index) = 0;
    virtual void removeAll() = 0;

    // The element at the index, or `nullValue` when out of range.
    virtual const T& at(int32_t index) const;
    // The first equal element, or `nullValue` when none is equal.
    virtual const T& lookup(const T& element) const;
    virtual bool contains(const T& element) const;
    virtual int32_t occurrences(const T& element) const;

    // A new iterator at the first element; the caller owns it and deletes
    // it through its virtual destructor.
    virtual TIterator<T>* newIterator() const = 0;

protected:
    T nullValue;
    int32_t count;
};

template <class T>
const T& TContainer<T>::at(int32_t index) const
{
    if (index < 0 || index >= total()) {
        return nullValue;
    }
    const T* found = &nullValue;
    TIterator<T>* iterator = newIterator();
    for (int32_t step = 0; !iterator->done() && step <= index; ++step) {
        if (step == index) {
            found = &iterator->current();
        }
        iterator->next();
    }
    delete iterator;
    return *found;
}

template <class T>
const T& TContainer<T>::lookup(const T& element) const
{
    const T* found = nullptr;
    TIterator<T>* iterator = newIterator();
    while (!iterator->done() && found == nullptr) {
        const T& candidate = iterator->next();
        if (candidate == element) {
            found = &candidate;
        }
    }
    delete iterator;
    return found != nullptr ? *found : nullValue;
}

template <class T>
bool TContainer<T>::contains(const T& element) const
{
    bool found = false;
    TIterator<T>* iterator = newIterator();
    while (!iterator->done() && !found) {
        found = iterator->next() == element;
    }
    delete iterator;
    return found;
}

template <class T>
int32_t TContainer<T>::occurrences(const T& element) const
{
    int32_t found = 0;
    TIterator<T>* iterator = newIterator();
    while (!iterator->done()) {
        if (iterator->next() == element) {
            ++found;
        }
    }
    delete iterator;
    return found;
}

}  // namespace Orvanta
