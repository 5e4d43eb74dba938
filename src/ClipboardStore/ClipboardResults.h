#pragma once

#include "ClipboardStore/ClipboardItem.h"

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

// A list of history records as a search returns it: the records of one state of the history, in
// the search's order. Immutable and shared: a copy costs two reference counts, whatever its
// length, and the records are the history's own, kept alive (and unchanged) for as long as any
// copy holds them, whatever the store does meanwhile.
class ClipboardResults {
public:
    using Rows = std::vector<const ClipboardItem*>;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = ClipboardItem;
        using difference_type = std::ptrdiff_t;
        using pointer = const ClipboardItem*;
        using reference = const ClipboardItem&;

        const_iterator() = default;
        explicit const_iterator(Rows::const_iterator at) : m_at(at) { }
        reference operator*() const { return **m_at; }
        pointer operator->() const { return *m_at; }
        reference operator[](difference_type n) const { return *m_at[n]; }
        const_iterator& operator++() { return ++m_at, *this; }
        const_iterator operator++(int) { return const_iterator(m_at++); }
        const_iterator& operator--() { return --m_at, *this; }
        const_iterator operator--(int) { return const_iterator(m_at--); }
        const_iterator& operator+=(difference_type n) { return m_at += n, *this; }
        const_iterator& operator-=(difference_type n) { return m_at -= n, *this; }
        friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
        friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
        friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.m_at - b.m_at; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.m_at == b.m_at; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.m_at <=> b.m_at; }

    private:
        Rows::const_iterator m_at;
    };

    ClipboardResults() = default;
    // Records of their own (for callers that make a list by hand).
    ClipboardResults(std::vector<ClipboardItem> items);  // NOLINT(google-explicit-constructor): reads like the list
    ClipboardResults(std::initializer_list<ClipboardItem> items) : ClipboardResults(std::vector<ClipboardItem>(items)) { }
    // `rows` point into `history`, which they keep alive.
    ClipboardResults(std::shared_ptr<const std::vector<ClipboardItem>> history, std::shared_ptr<const Rows> rows)
        : m_history(std::move(history)), m_rows(std::move(rows))
    {
    }

    std::size_t size() const { return m_rows ? m_rows->size() : 0; }
    bool empty() const { return size() == 0; }
    const ClipboardItem& operator[](std::size_t i) const { return *(*m_rows)[i]; }
    const ClipboardItem& at(std::size_t i) const
    {
        if (i >= size()) throw std::out_of_range("ClipboardResults::at");
        return *(*m_rows)[i];
    }
    const ClipboardItem& front() const { return *m_rows->front(); }
    const ClipboardItem& back() const { return *m_rows->back(); }
    const_iterator begin() const { return m_rows ? const_iterator(m_rows->cbegin()) : const_iterator(); }
    const_iterator end() const { return m_rows ? const_iterator(m_rows->cend()) : const_iterator(); }
    // Where the record of row `i` lives: the same address in two lists of one history state is
    // the same record.
    const ClipboardItem* address(std::size_t i) const { return (*m_rows)[i]; }
    // Whether the two lists are one: the same rows of the same records, known without reading them.
    bool isSameList(const ClipboardResults& other) const { return m_rows == other.m_rows || (empty() && other.empty()); }

    // Whether both lists are of one state of the history.
    bool sharesHistory(const ClipboardResults& other) const { return m_history == other.m_history; }

    std::vector<ClipboardItem> toVector() const { return {begin(), end()}; }

    // The same records in the same order, compared as values.
    friend bool operator==(const ClipboardResults& a, const ClipboardResults& b);
    friend bool operator==(const ClipboardResults& a, const std::vector<ClipboardItem>& b);

private:
    std::shared_ptr<const std::vector<ClipboardItem>> m_history;
    std::shared_ptr<const Rows> m_rows;
};
