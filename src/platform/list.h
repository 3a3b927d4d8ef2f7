#pragma once

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace boids {

/// One partition round of HoareQuickSort over positions L to R (L < R). Afterwards the
/// positions L to J and I to R (J < I) are still to be sorted, each independently of the
/// other: whatever lies between J and I is in its final place.
template <typename Seq, typename PivotOf, typename Compare>
void HoarePartition(Seq& items, int l, int r, PivotOf& pivotOf, Compare& compare, int& i, int& j) {
    using std::swap;
    i = l;
    j = r;
    const auto p = pivotOf(items[static_cast<std::size_t>((l + r) / 2)]);
    do {
        while (compare(items[static_cast<std::size_t>(i)], p) < 0) {
            ++i;
        }
        while (compare(items[static_cast<std::size_t>(j)], p) > 0) {
            --j;
        }
        if (i <= j) {
            swap(items[static_cast<std::size_t>(i)], items[static_cast<std::size_t>(j)]);
            ++i;
            --j;
        }
    } while (i <= j);
}

/// Quicksort with Hoare's partition over positions L to R of any random-access sequence,
/// carried out exactly step by step, so that the result depends only on what `compare`
/// answers. The comparison need not be a strict weak ordering (it may be intransitive):
/// the sweeps stay inside the range because the pivot is one of its values. `pivotOf`
/// copies what the comparison needs of the element at a position, so the pivot stays the
/// same value while swaps move the element that held it.
template <typename Seq, typename PivotOf, typename Compare>
void HoareQuickSort(Seq& items, int l, int r, PivotOf pivotOf, Compare compare) {
    int i = 0;
    do {
        int j = r;
        HoarePartition(items, l, r, pivotOf, compare, i, j);
        if (l < j) {
            HoareQuickSort(items, l, j, pivotOf, compare);
        }
        l = i;
    } while (i < r);
}

/// An ordered list of object references: count, access by position, append, removal at a
/// position (later entries move up), emptying and an in-place quicksort.
///
/// `TList<T>` refers to objects it does not own. `TObjectList<T>` owns its entries: whoever
/// removes an entry (Delete, Clear, Extract) frees it, or takes it over with Extract.
template <typename Holder>
class TBasicList {
public:
    using Element = typename std::pointer_traits<Holder>::element_type;

    [[nodiscard]] int Count() const noexcept { return static_cast<int>(m_items.size()); }
    [[nodiscard]] Element* operator[](int index) const noexcept {
        return std::to_address(m_items[static_cast<std::size_t>(index)]);
    }
    [[nodiscard]] Element* Last() const noexcept { return (*this)[Count() - 1]; }

    void Add(Holder item) { m_items.push_back(std::move(item)); }
    void Delete(int index) { m_items.erase(m_items.begin() + index); }
    void Clear() noexcept { m_items.clear(); }
    void Reserve(int capacity) { m_items.reserve(static_cast<std::size_t>(capacity)); }

    /// Removes the entry at `index` and hands it to the caller.
    [[nodiscard]] Holder Extract(int index) {
        Holder item = std::move(m_items[static_cast<std::size_t>(index)]);
        Delete(index);
        return item;
    }

    /// Sorts in place by `compare(a, b)` (negative: a before b), with Hoare's quicksort.
    template <typename Compare>
    void Sort(Compare compare) {
        if (m_items.empty()) {
            return;
        }
        HoareQuickSort(
            m_items, 0, Count() - 1, [](const Holder& h) { return std::to_address(h); },
            [&compare](const Holder& a, const Element* b) {
                return compare(*std::to_address(a), *b);
            });
    }

    /// The underlying storage, for owners that reorder it wholesale.
    [[nodiscard]] std::vector<Holder>& Items() noexcept { return m_items; }
    [[nodiscard]] const std::vector<Holder>& Items() const noexcept { return m_items; }

    [[nodiscard]] auto begin() const noexcept { return m_items.begin(); }
    [[nodiscard]] auto end() const noexcept { return m_items.end(); }

private:
    std::vector<Holder> m_items;
};

template <typename T>
using TList = TBasicList<T*>;

template <typename T>
using TObjectList = TBasicList<std::unique_ptr<T>>;

}  // namespace boids
