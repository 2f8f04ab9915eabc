/*
 * Exercises the linked list, its iterator and the container base, then looks at the nodes behind
 * the public calls. ProbedList exposes head, tail, count and the spare element, so a test can
 * check the links after a change and recognise a failed search by its address. A second container,
 * built around a list, supplies the abstract operations alone, which sends positions and searches
 * through the base class's own code.
 */
#include "base/TLinkedList.h"
#include "base/TLinkedListIterator.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using Orvanta::TContainer;
using Orvanta::TIterator;
using Orvanta::TLinkedList;
using Orvanta::TLinkedListIterator;

namespace {

// A list that shows its nodes, so every test can check the invariants.
class ProbedList : public TLinkedList<std::string> {
public:
    explicit ProbedList(const std::vector<std::string>& elements)
    {
        for (const std::string& element : elements) {
            append(element);
        }
    }

    // Follows the links from head and not an iterator, so a mistake in the iterator can't hide one
    // in the list.
    std::vector<std::string> elements() const
    {
        std::vector<std::string> out;
        for (const Node* node = head; node != nullptr; node = node->next) {
            out.push_back(node->value);
        }
        return out;
    }

    // count matches the nodes, tail is the last node, and all three are
    // empty together.
    void expectConsistent(const std::string& what) const
    {
        int32_t nodes = 0;
        // Stays null when there are no nodes, which is what tail must be then.
        const Node* last = nullptr;
        for (const Node* node = head; node != nullptr; node = node->next) {
            ++nodes;
            last = node;
        }
        EXPECT_EQ(count, nodes) << what;
        EXPECT_EQ(tail, last) << what;
        EXPECT_EQ(head == nullptr, tail == nullptr) << what;
        if (tail != nullptr) {
            EXPECT_EQ(tail->next, nullptr) << what;
        }
    }

    // The element returned when there is nothing to return. Tests compare its address, because its
    // value, an empty string, could just as well be a real element.
    const std::string& spare() const { return nullValue; }
};

using Strings = std::vector<std::string>;

// The elements an iterator yields with next() until done.
Strings Walk(TIterator<std::string>& iterator)
{
    // Starts wherever the iterator stands and leaves it done, so a second walk needs a call to
    // first before it.
    Strings out;
    while (!iterator.done()) {
        out.push_back(iterator.next());
    }
    return out;
}

}  // namespace

TEST(TLinkedList, EmptyList)
{
    ProbedList list({});
    EXPECT_EQ(list.total(), 0);
    EXPECT_EQ(list.size(), 0);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.removeFirst(), "");
    EXPECT_EQ(list.removeLast(), "");
    EXPECT_FALSE(list.removeAt(0));
    EXPECT_FALSE(list.remove(std::string("a")));
    EXPECT_EQ(&list.at(0), &list.spare());
    EXPECT_EQ(&list.lookup("a"), &list.spare());
    std::unique_ptr<TIterator<std::string>> iterator(list.newIterator());
    EXPECT_TRUE(iterator->done());
    // Stepping an iterator that is already done yields the spare element in either direction.
    EXPECT_EQ(&iterator->next(), &list.spare());
    EXPECT_EQ(&iterator->previous(), &list.spare());
    // An empty list has no last node to stand on, so the iterator is done at once.
    iterator->last();
    EXPECT_TRUE(iterator->done());
    list.expectConsistent("empty");
}

TEST(TLinkedList, RemovalsKeepTailAndCount)
{
    // The ways to take an element out; each of them has to leave head, tail and count in step.
    enum Op {
        First,
        Last,
        At,
        Element,
        ThroughIterator
    };
    struct Case {
        const char* what;
        Strings before;
        Op op;
        int32_t index;        // for At and ThroughIterator (the iterator's position)
        std::string element;  // for Element
        std::string result;   // "true"/"false", or the removed element
        Strings after;
    };
    // The rows take out the first, a middle, the last and the only element, since those are the
    // places where head, tail or both have to move. An index equal to the count, or below zero,
    // must be refused with the list left as it was. Where a value occurs twice, the first one
    // goes.
    const Case cases[] = {
        {"removeFirst of three", {"a", "b", "c"}, First, 0, "", "a", {"b", "c"}},
        {"removeFirst of one", {"a"}, First, 0, "", "a", {}},
        {"removeLast of three", {"a", "b", "c"}, Last, 0, "", "c", {"a", "b"}},
        {"removeLast of two", {"a", "c"}, Last, 0, "", "c", {"a"}},
        {"removeLast of one", {"a"}, Last, 0, "", "a", {}},
        {"removeAt middle", {"a", "b", "c"}, At, 1, "", "true", {"a", "c"}},
        {"removeAt first", {"a", "b", "c"}, At, 0, "", "true", {"b", "c"}},
        {"removeAt count-1", {"a", "b", "c", "d"}, At, 3, "", "true", {"a", "b", "c"}},
        {"removeAt count", {"a", "b"}, At, 2, "", "false", {"a", "b"}},
        {"removeAt -1", {"a", "b"}, At, -1, "", "false", {"a", "b"}},
        {"remove first equal", {"a", "b", "a"}, Element, 0, "a", "true", {"b", "a"}},
        {"remove last element", {"a", "b", "c"}, Element, 0, "c", "true", {"a", "b"}},
        {"remove missing", {"a", "b"}, Element, 0, "z", "false", {"a", "b"}},
        {"iterator at second a removes the first", {"a", "b", "a"}, ThroughIterator, 2, "", "true", {"b", "a"}},
        {"iterator at last element", {"a", "b", "c"}, ThroughIterator, 2, "", "true", {"a", "b"}},
    };
    for (const Case& c : cases) {
        ProbedList list(c.before);
        // Holds either the removed element or the word for a yes or no, so the five operations can
        // share one check.
        std::string result;
        switch (c.op) {
        case First:
            result = list.removeFirst();
            break;
        case Last:
            result = list.removeLast();
            break;
        case At:
            result = list.removeAt(c.index) ? "true" : "false";
            break;
        case Element:
            result = list.remove(c.element) ? "true" : "false";
            break;
        case ThroughIterator: {
            TLinkedListIterator<std::string> iterator(list);
            // Starts at the first element, so an index of 2 leaves the iterator on the third.
            for (int32_t i = 0; i < c.index; ++i) {
                iterator.next();
            }
            // The iterator only says which value to remove. Standing on the second "a" of a, b, a
            // it still takes out the first, which leaves b, a.
            result = list.remove(iterator) ? "true" : "false";
            break;
        }
        }
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(list.elements(), c.after) << c.what;
        EXPECT_EQ(list.total(), static_cast<int32_t>(c.after.size())) << c.what;
        list.expectConsistent(c.what);

        // A stale tail would put the new element in the wrong place.
        list.append("z");
        // The new element must follow directly after what was left, or be the only one when the
        // removal emptied the list.
        Strings expected = c.after;
        expected.push_back("z");
        EXPECT_EQ(list.elements(), expected) << c.what;
        list.expectConsistent(c.what);
    }
}

TEST(TLinkedList, RemoveAtThenRemoveLastThenRemoveAll)
{
    // Removals in a row, each working on the tail and count the one before it left: a, b, c
    // becomes a, c, then a, then nothing.
    ProbedList list({"a", "b", "c"});
    EXPECT_EQ(list.at(1), "b");
    EXPECT_TRUE(list.removeAt(1));
    EXPECT_EQ(list.elements(), (Strings{"a", "c"}));
    list.expectConsistent("after removeAt(1)");
    EXPECT_EQ(list.removeLast(), "c");
    EXPECT_EQ(list.elements(), Strings{"a"});
    list.expectConsistent("after removeLast");
    list.removeAll();
    EXPECT_TRUE(list.isEmpty());
    list.expectConsistent("after removeAll");
}

TEST(TLinkedList, SearchesAndPositions)
{
    ProbedList list({"a", "b", "a"});
    EXPECT_EQ(list.occurrences("a"), 2);
    EXPECT_EQ(list.occurrences("z"), 0);
    EXPECT_TRUE(list.contains("b"));
    EXPECT_FALSE(list.contains("z"));
    // lookup gives the stored element itself and not a copy, here the first of the two equal ones.
    EXPECT_EQ(&list.lookup("a"), &list.at(0));
    EXPECT_EQ(&list.lookup("z"), &list.spare());
    // -1 and 3, the count itself, are the nearest positions outside the list on either side.
    EXPECT_EQ(&list.at(-1), &list.spare());
    EXPECT_EQ(&list.at(3), &list.spare());
    EXPECT_EQ(list.at(2), "a");
    // The values are equal, so only the addresses show that position 2 is a node of its own.
    EXPECT_NE(&list.at(2), &list.at(0));
}

TEST(TLinkedList, IteratorWalks)
{
    ProbedList two({"a", "b"});
    TLinkedListIterator<std::string> forward(two);
    // next returns the element the iterator stands on and then moves, so current gives the one
    // after it.
    EXPECT_EQ(forward.next(), "a");
    EXPECT_EQ(forward.current(), "b");
    EXPECT_EQ(forward.next(), "b");
    EXPECT_TRUE(forward.done());
    // Past the end, next and current keep giving the spare element, and neither call starts the
    // walk again.
    EXPECT_EQ(&forward.next(), &two.spare());
    EXPECT_EQ(&forward.current(), &two.spare());
    EXPECT_TRUE(forward.done());
    // first puts a finished iterator back at the start.
    forward.first();
    EXPECT_EQ(Walk(forward), (Strings{"a", "b"}));

    ProbedList three({"a", "b", "c"});
    TLinkedListIterator<std::string> back(three);
    // A new iterator stands on "a". previous returns that element too before it moves, and with
    // nothing in front of it the iterator is done.
    EXPECT_EQ(back.previous(), "a");
    EXPECT_TRUE(back.done());
    // last stands on the final element, so three calls of previous yield c, b, a.
    back.last();
    EXPECT_EQ(back.previous(), "c");
    EXPECT_EQ(back.current(), "b");
    EXPECT_EQ(back.previous(), "b");
    EXPECT_EQ(back.previous(), "a");
    EXPECT_TRUE(back.done());
    EXPECT_EQ(&back.previous(), &three.spare());
}

TEST(TLinkedList, NewIteratorAndNewInstanceBelongToTheCaller)
{
    ProbedList list({"a", "b", "c"});
    // The calls go through the base class, as they would for code that doesn't know which
    // container it has.
    TContainer<std::string>& container = list;
    // The iterator is the caller's to delete, and the unique_ptr takes that over.
    std::unique_ptr<TIterator<std::string>> iterator(container.newIterator());
    EXPECT_EQ(Walk(*iterator), (Strings{"a", "b", "c"}));

    // The new container starts empty and shares nothing with the list: adding to it leaves the
    // list at three.
    std::unique_ptr<TContainer<std::string>> other(container.newInstance());
    EXPECT_TRUE(other->isEmpty());
    EXPECT_TRUE(other->add("x"));
    EXPECT_EQ(other->total(), 1);
    EXPECT_EQ(list.total(), 3);
}

TEST(TLinkedList, PointerListsNeverDeleteTheirObjects)
{
    // The unique_ptrs remain the owners. One pointer is in the list twice, so a list that deleted
    // its elements would free the same int two times.
    auto first = std::make_unique<int>(1);
    auto second = std::make_unique<int>(2);
    TLinkedList<int*> list;
    list.append(first.get());
    list.append(second.get());
    list.append(first.get());
    EXPECT_EQ(list.occurrences(first.get()), 2);
    // For pointers the spare element is null, so a position out of range reads as a null pointer.
    EXPECT_EQ(list.at(5), nullptr);
    list.removeAll();
    EXPECT_EQ(list.total(), 0);
    EXPECT_EQ(list.removeFirst(), nullptr);
    list.append(second.get());
    // Ending the list with an element in it frees only the node; the
    // sanitizer build reports any double free.
    EXPECT_EQ(*first + *second, 3);
}

namespace {

// A container that gives only the abstract operations, so positional
// access and the searches run through the generic iterator forms.
class GenericContainer : public TContainer<int> {
public:
    TContainer<int>* newInstance() const override { return new GenericContainer; }
    bool add(const int& element) override
    {
        items.append(element);
        // count belongs to the base class, which can't see `items`, so every change has to bring
        // the new total over.
        count = items.total();
        return true;
    }
    bool remove(const int& element) override { return counted(items.remove(element)); }
    bool remove(TIterator<int>& iterator) override { return counted(items.remove(iterator)); }
    bool removeAt(int32_t index) override { return counted(items.removeAt(index)); }
    void removeAll() override
    {
        items.removeAll();
        count = 0;
    }
    // The base class's walks run on this iterator, which goes over the inner list.
    TIterator<int>* newIterator() const override { return items.newIterator(); }

    const int& spare() const { return nullValue; }

private:
    // The removal is the argument, so it has already happened when the total is read here. After a
    // refused removal the count simply stays the same.
    bool counted(bool result)
    {
        count = items.total();
        return result;
    }

    TLinkedList<int> items;
};

}  // namespace

TEST(TContainer, GenericFormsWalkAnIterator)
{
    GenericContainer generic;
    // 7 is there twice: lookup must stop at the first, while occurrences has to go on and count
    // both.
    for (int element : {7, 8, 7, 9}) {
        generic.add(element);
    }
    EXPECT_EQ(generic.at(0), 7);
    EXPECT_EQ(generic.at(1), 8);
    EXPECT_EQ(generic.at(3), 9);
    EXPECT_EQ(&generic.at(-1), &generic.spare());
    // 4 is the count, one past the last position, 3.
    EXPECT_EQ(&generic.at(4), &generic.spare());
    EXPECT_EQ(&generic.lookup(7), &generic.at(0));
    // 5 is missing, so the search runs to the end and must give this container's own spare
    // element.
    EXPECT_EQ(&generic.lookup(5), &generic.spare());
    EXPECT_TRUE(generic.contains(9));
    EXPECT_FALSE(generic.contains(5));
    EXPECT_EQ(generic.occurrences(7), 2);
    EXPECT_EQ(generic.occurrences(5), 0);
    EXPECT_FALSE(generic.isEmpty());
}
