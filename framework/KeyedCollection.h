#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace framework
{

/// The ordered collection behind QvLayers, QvFields and TrnFields: references in insertion
/// order, each under an optional key (unique, compared without regard to case). Add with an
/// empty key adds without a key; with a key already present it adds nothing and returns false;
/// Item of a missing position or key gives nullptr; Remove ignores what is not there.
template <class T> class KeyedCollection
{
  public:
    using Pointer = std::shared_ptr<T>;

    bool Add(Pointer item, std::string_view key)
    {
        if (!key.empty() && Find(key) >= 0)
            return false;
        m_entries.push_back({std::move(item), std::string(key)});
        return true;
    }
    /// The entry at a position from 1.
    Pointer Item(std::int32_t position) const
    {
        if (position < 1 || position > Count())
            return nullptr;
        return m_entries[static_cast<std::size_t>(position - 1)].item;
    }
    Pointer Item(std::string_view key) const
    {
        const std::int32_t i = Find(key);
        return i < 0 ? nullptr : m_entries[static_cast<std::size_t>(i)].item;
    }
    std::int32_t Count() const noexcept { return static_cast<std::int32_t>(m_entries.size()); }
    void Remove(std::int32_t position)
    {
        if (position >= 1 && position <= Count())
            m_entries.erase(m_entries.begin() + (position - 1));
    }
    void Remove(std::string_view key)
    {
        const std::int32_t i = Find(key);
        if (i >= 0)
            m_entries.erase(m_entries.begin() + i);
    }

    struct Entry {
        Pointer item;
        std::string key;
    };

    /// Enumerates the entries in insertion order (the original's NewEnum).
    class Iterator
    {
      public:
        explicit Iterator(typename std::vector<Entry>::const_iterator it) : m_it(it) {}
        const Pointer& operator*() const { return m_it->item; }
        Iterator& operator++()
        {
            ++m_it;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_it == other.m_it; }

      private:
        typename std::vector<Entry>::const_iterator m_it;
    };
    Iterator begin() const { return Iterator(m_entries.begin()); }
    Iterator end() const { return Iterator(m_entries.end()); }

  private:
    static bool SameKey(std::string_view a, std::string_view b)
    {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            char x = a[i], y = b[i];
            if (x >= 'a' && x <= 'z')
                x = static_cast<char>(x - 'a' + 'A');
            if (y >= 'a' && y <= 'z')
                y = static_cast<char>(y - 'a' + 'A');
            if (x != y)
                return false;
        }
        return true;
    }
    std::int32_t Find(std::string_view key) const
    {
        if (key.empty())
            return -1;
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            if (!m_entries[i].key.empty() && SameKey(m_entries[i].key, key))
                return static_cast<std::int32_t>(i);
        return -1;
    }

    std::vector<Entry> m_entries;
};

} // namespace framework
