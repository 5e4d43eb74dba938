#pragma once

#include <initializer_list>
#include <memory>
#include <utility>

// A map kept on the heap and made only once it holds something: one pointer wide while empty.
// For a field of records kept by the ten thousand that most of them leave empty. It reads like
// the map (iteration, find, size, clear, assignment from a map or a braced list); an empty box
// and an empty map are the same value. Copies are deep.
template <typename Map>
class BoxedMap {
public:
    using key_type = typename Map::key_type;
    using mapped_type = typename Map::mapped_type;
    using value_type = typename Map::value_type;
    using const_iterator = typename Map::const_iterator;
    using iterator = typename Map::iterator;

    BoxedMap() noexcept = default;
    BoxedMap(Map map) { assign(std::move(map)); }
    BoxedMap(std::initializer_list<value_type> values) : BoxedMap(Map(values)) { }
    BoxedMap(const BoxedMap& other)
    {
        if (other.m_map) m_map = std::make_unique<Map>(*other.m_map);
    }
    BoxedMap(BoxedMap&&) noexcept = default;
    BoxedMap& operator=(const BoxedMap& other)
    {
        if (this != &other) BoxedMap(other).swap(*this);
        return *this;
    }
    BoxedMap& operator=(BoxedMap&&) noexcept = default;
    BoxedMap& operator=(Map map)
    {
        assign(std::move(map));
        return *this;
    }
    BoxedMap& operator=(std::initializer_list<value_type> values) { return *this = Map(values); }

    bool empty() const noexcept { return !m_map || m_map->empty(); }
    std::size_t size() const noexcept { return m_map ? m_map->size() : 0; }
    const_iterator begin() const { return m_map ? m_map->cbegin() : none().cbegin(); }
    const_iterator end() const { return m_map ? m_map->cend() : none().cend(); }
    const_iterator find(const key_type& key) const { return m_map ? m_map->find(key) : none().cend(); }
    bool contains(const key_type& key) const { return m_map && m_map->contains(key); }
    mapped_type& operator[](const key_type& key) { return made()[key]; }
    std::size_t erase(const key_type& key)
    {
        if (!m_map) return 0;
        const std::size_t erased = m_map->erase(key);
        if (m_map->empty()) m_map.reset();
        return erased;
    }
    void clear() noexcept { m_map.reset(); }
    void swap(BoxedMap& other) noexcept { m_map.swap(other.m_map); }

    // The map itself, empty when nothing is boxed.
    const Map& map() const { return m_map ? *m_map : none(); }

    friend bool operator==(const BoxedMap& a, const BoxedMap& b) { return a.map() == b.map(); }
    friend bool operator==(const BoxedMap& a, const Map& b) { return a.map() == b; }

private:
    static const Map& none()
    {
        static const Map empty;
        return empty;
    }
    Map& made()
    {
        if (!m_map) m_map = std::make_unique<Map>();
        return *m_map;
    }
    void assign(Map map)
    {
        if (map.empty()) {
            m_map.reset();
        } else {
            m_map = std::make_unique<Map>(std::move(map));
        }
    }

    std::unique_ptr<Map> m_map;
};
