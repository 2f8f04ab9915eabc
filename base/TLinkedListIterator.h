// The iterator over a TLinkedList<T>.
#pragma once

#include "base/TIterator.h"
#include "base/TLinkedList.h"

namespace Orvanta {

// Walks a list without owning it. The usual walk: while not done, take next.
template <class T>
class TLinkedListIterator : public TIterator<T> {
public:
    explicit TLinkedListIterator(const TLinkedList<T>& list) : list(list), node(list.head) {}
    ~TLinkedListIterator() override {}

    bool done() const override { return node == nullptr; }

    const T& next() override
    {
        if (node == nullptr) {
            return list.nullValue;
        }
        const T& value = node->value;
        node = node->next;
        return value;
    }

    // Moving back walks from the head, one step per element before the
    // position.
    const T& previous() override
    {
        if (node == nullptr) {
            return list.nullValue;
        }
        const T& value = node->value;
        if (node == list.head) {
            node = nullptr;
        } else {
            Node* walk = list.head;
            while (walk != nullptr && walk->next != node) {
                walk = walk->next;
            }
            node = walk;
        }
        return value;
    }

    const T& current() const override { return node != nullptr ? node->value : list.nullValue; }
    void first() override { node = list.head; }
    void last() override { node = list.tail; }

private:
    using Node = typename TLinkedList<T>::Node;

    const TLinkedList<T>& list;
    Node* node;
};

}  // namespace Orvanta
