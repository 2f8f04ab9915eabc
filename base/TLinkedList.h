// A singly linked list of elements of type T, held by value.
#pragma once

#include <cstdint>

#include "base/TContainer.h"

namespace Orvanta {

template <class T>
class TLinkedListIterator;

// Each element lives in its own node. `head`, `tail` and `count` are all
// null or zero together, and the `next` of `tail` is null. Appending and
// removing the first element take constant time; everything else walks
// from `head`. Ending the list frees its nodes only, never what pointer
// elements point to.
template <class T>
class TLinkedList : public TContainer<T> {
public:
    TLinkedList() : head(nullptr), tail(nullptr) {}
    ~TLinkedList() override { freeNodes(); }

    TContainer<T>* newInstance() const override { return new TLinkedList<T>; }

    bool add(const T& element) override { return append(element); }
    bool remove(const T& element) override;
    bool remove(TIterator<T>& iterator) override { return remove(iterator.current()); }
    bool removeAt(int32_t index) override;
    void removeAll() override { freeNodes(); }

    const T& at(int32_t index) const override;
    const T& lookup(const T& element) const override;
    bool contains(const T& element) const override;
    int32_t occurrences(const T& element) const override;

    TIterator<T>* newIterator() const override { return new TLinkedListIterator<T>(*this); }

    // Adds the element at the end; always true.
    bool append(const T& element);
    // The removed element, or a copy of `nullValue` when the list is empty.
    T removeFirst();
    T removeLast();

protected:
    friend class TLinkedListIterator<T>;

    struct Node {
        Node* next;
        T value;
    };

    Node* head;
    Node* tail;

private:
    const Node* find(const T& element) const;
    void freeNodes();
};

template <class T>
bool TLinkedList<T>::append(const T& element)
{
    // Allocated before anything changes, so a failed allocation leaves the
    // list as it was.
    Node* node = new Node{nullptr, element};
    if (head == nullptr) {
        head = node;
    } else {
        tail->next = node;
    }
    tail = node;
    ++this->count;
    return true;
}

template <class T>
T TLinkedList<T>::removeFirst()
{
    if (head == nullptr) {
        return this->nullValue;
    }
    Node* old = head;
    T value = old->value;
    head = old->next;
    if (head == nullptr) {
        tail = nullptr;
    }
    delete old;
    --this->count;
    return value;
}

template <class T>
T TLinkedList<T>::removeLast()
{
    if (tail == nullptr) {
        return this->nullValue;
    }
    if (head == tail) {
        T value = head->value;
        delete head;
        head = tail = nullptr;
        this->count = 0;
        return value;
    }
    Node* walk = head;
    while (walk->next->next != nullptr) {
        walk = walk->next;
    }
    T value = walk->next->value;
    delete walk->next;
    walk->next = nullptr;
    tail = walk;
    --this->count;
    return value;
}

template <class T>
bool TLinkedList<T>::removeAt(int32_t index)
{
    if (index < 0 || index >= this->count) {
        return false;
    }
    if (index == 0) {
        removeFirst();
        return true;
    }
    if (index == this->count - 1) {
        removeLast();
        return true;
    }
    Node* previous = head;
    Node* node = head->next;
    for (int32_t step = 1; step < index && node != nullptr; ++step) {
        previous = node;
        node = node->next;
    }
    if (node == nullptr) {
        return false;
    }
    previous->next = node->next;
    delete node;
    --this->count;
    return true;
}

template <class T>
bool TLinkedList<T>::remove(const T& element)
{
    int32_t position = 0;
    for (const Node* node = head; node != nullptr; node = node->next, ++position) {
        if (node->value == element) {
            return this->removeAt(position);
        }
    }
    return false;
}

template <class T>
const T& TLinkedList<T>::at(int32_t index) const
{
    if (index < 0 || index >= this->count) {
        return this->nullValue;
    }
    const Node* node = head;
    for (int32_t step = 0; step < index && node != nullptr; ++step) {
        node = node->next;
    }
    return node != nullptr ? node->value : this->nullValue;
}

template <class T>
const typename TLinkedList<T>::Node* TLinkedList<T>::find(const T& element) const
{
    const Node* node = head;
    while (node != nullptr && !(node->value == element)) {
        node = node->next;
    }
    return node;
}

template <class T>
const T& TLinkedList<T>::lookup(const T& element) const
{
    const Node* node = find(element);
    return node != nullptr ? node->value : this->nullValue;
}

template <class T>
bool TLinkedList<T>::contains(const T& element) const
{
    return find(element) != nullptr;
}

template <class T>
int32_t TLinkedList<T>::occurrences(const T& element) const
{
    int32_t found = 0;
    for (const Node* node = head; node != nullptr; node = node->next) {
        if (node->value == element) {
            ++found;
        }
    }
    return found;
}

template <class T>
void TLinkedList<T>::freeNodes()
{
    Node* node = head;
    while (node != nullptr) {
        Node* following = node->next;
        delete node;
        node = following;
    }
    head = tail = nullptr;
    this->count = 0;
}

}  // namespace Orvanta

#include "base/TLinkedListIterator.h"
