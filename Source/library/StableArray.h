#pragma once

#include <algorithm>
#include <memory>
#include <vector>

namespace TV2DataSets
{
/** An owning list of records whose addresses never change.

    Each element lives in its own allocation, so a pointer or reference to a
    record stays valid while that record is in the list, however many others
    are added, removed or reordered. Copying the list copies every record by
    value (through the record's own copy constructor). Message thread only,
    like the records themselves.
*/
template <typename Record>
class StableArray
{
public:
    StableArray() = default;
    StableArray (StableArray&&) noexcept = default;
    StableArray& operator= (StableArray&&) noexcept = default;

    StableArray (const StableArray& other)
    {
        items.reserve (other.items.size());
        for (const auto& item : other.items)
            items.push_back (std::make_unique<Record> (*item));
    }

    StableArray& operator= (const StableArray& other)
    {
        if (this != &other)
        {
            StableArray copy (other);
            items.swap (copy.items);
        }
        return *this;
    }

    int size() const noexcept { return (int) items.size(); }
    bool isEmpty() const noexcept { return items.empty(); }

    Record& operator[] (int index) noexcept { return *items[(size_t) index]; }
    const Record& operator[] (int index) const noexcept { return *items[(size_t) index]; }

    /** The record at index, or nullptr when the index is out of range. */
    Record* getPointer (int index) noexcept
    {
        return isPositiveIndex (index) ? items[(size_t) index].get() : nullptr;
    }

    const Record* getPointer (int index) const noexcept
    {
        return isPositiveIndex (index) ? items[(size_t) index].get() : nullptr;
    }

    Record& getReference (int index) noexcept { return operator[] (index); }

    Record& getLast() noexcept { return *items.back(); }

    /** Appends a copy of the record and returns the stored one. */
    Record& add (const Record& record) { return add (std::make_unique<Record> (record)); }

    Record& add (Record&& record) { return add (std::make_unique<Record> (std::move (record))); }

    Record& add (std::unique_ptr<Record> record)
    {
        items.push_back (std::move (record));
        return *items.back();
    }

    /** Inserts at index (clamped to 0..size) and returns the stored record. */
    Record& insert (int index, const Record& record)
    {
        const auto at = (size_t) std::clamp (index, 0, size());
        items.insert (items.begin() + (std::ptrdiff_t) at, std::make_unique<Record> (record));
        return *items[at];
    }

    void remove (int index)
    {
        if (isPositiveIndex (index))
            items.erase (items.begin() + index);
    }

    /** Removes the record that this pointer refers to; other pointers stay valid. */
    void removeObject (const Record* record)
    {
        remove (indexOf (record));
    }

    /** Moves the record at fromIndex so that it ends up at toIndex. */
    void move (int fromIndex, int toIndex)
    {
        if (! isPositiveIndex (fromIndex))
            return;

        auto item = std::move (items[(size_t) fromIndex]);
        items.erase (items.begin() + fromIndex);
        const auto at = (size_t) std::clamp (toIndex, 0, size());
        items.insert (items.begin() + (std::ptrdiff_t) at, std::move (item));
    }

    int indexOf (const Record* record) const noexcept
    {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].get() == record)
                return (int) i;
        return -1;
    }

    void clear() noexcept { items.clear(); }

    void reserve (int count) { items.reserve ((size_t) std::max (0, count)); }

    /** Stable sort by a comparison of records; the records themselves do not move in memory. */
    template <typename Less>
    void sort (Less less)
    {
        std::stable_sort (items.begin(), items.end(),
                          [&less] (const auto& a, const auto& b) { return less (*a, *b); });
    }

    template <typename Predicate>
    Record* findIf (Predicate predicate) noexcept
    {
        for (auto& item : items)
            if (predicate (*item))
                return item.get();
        return nullptr;
    }

    template <typename Predicate>
    const Record* findIf (Predicate predicate) const noexcept
    {
        for (const auto& item : items)
            if (predicate (*item))
                return item.get();
        return nullptr;
    }

    /** Iterates over records (not over the owning pointers). */
    template <typename Base, typename Value>
    class Iterator
    {
    public:
        explicit Iterator (Base it) : current (it) {}
        Value& operator*() const { return **current; }
        Value* operator->() const { return current->get(); }
        Iterator& operator++() { ++current; return *this; }
        bool operator!= (const Iterator& other) const { return current != other.current; }
        bool operator== (const Iterator& other) const { return current == other.current; }

    private:
        Base current;
    };

    using iterator = Iterator<typename std::vector<std::unique_ptr<Record>>::iterator, Record>;
    using const_iterator = Iterator<typename std::vector<std::unique_ptr<Record>>::const_iterator, const Record>;

    iterator begin() noexcept { return iterator (items.begin()); }
    iterator end() noexcept { return iterator (items.end()); }
    const_iterator begin() const noexcept { return const_iterator (items.begin()); }
    const_iterator end() const noexcept { return const_iterator (items.end()); }

private:
    bool isPositiveIndex (int index) const noexcept { return index >= 0 && (size_t) index < items.size(); }

    std::vector<std::unique_ptr<Record>> items;
};
} // namespace TV2DataSets
