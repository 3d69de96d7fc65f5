// Private to platform/xml: the memory the nodes of a document live in. Never include it from
// outside.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace platform::xml
{
class XmlDocument;
}

namespace platform::xml::detail
{

/// A piece of memory from the system. A large piece is mapped by itself, so that it goes back to
/// the system with its document. It does not ask for huge pages: where memory is fragmented the
/// system stops to compact it for each one asked for, which made opening a large document slower
/// and its time uneven (the page faults it saves cost less). Its pages are made at once: a
/// large piece is filled from the start, as a text read or a block of nodes is.
class Memory
{
  public:
    Memory() = default;
    /// size bytes (at least one); throws std::bad_alloc when there are none.
    explicit Memory(std::size_t size);
    Memory(Memory&& other) noexcept;
    Memory& operator=(Memory&& other) noexcept;
    Memory(const Memory&) = delete;
    Memory& operator=(const Memory&) = delete;
    ~Memory();

    std::byte* Bytes() const noexcept { return static_cast<std::byte*>(m_data); }
    char* Chars() const noexcept { return static_cast<char*>(m_data); }
    std::size_t Size() const noexcept { return m_size; }
    explicit operator bool() const noexcept { return m_data != nullptr; }

  private:
    void* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_mapped = false;
};

/// The document a node belongs to. Every node of a document points at the same link; the link
/// stays as long as the store does, so a node left over from a document that is gone still finds
/// out that it is gone.
struct DocumentLink {
    std::weak_ptr<XmlDocument> document;
};

/// Where the nodes of a document are made: blocks carved from the front, a list of released
/// pieces per size for reuse, the parsed texts that the nodes' names and values point into, and
/// the documents' links. Nodes are never freed one by one to the system: a document of millions
/// of nodes is made and let go in a few large pieces.
///
/// Two documents that exchange a node come to share one store (Join): the moved node stays where
/// it was made, and its new neighbours must not outlive the memory it is in. A joined store
/// forwards to the one it was joined into; every member works on that root. One mutex per root
/// guards the memory; the trees themselves are not guarded (a document, and the documents it
/// exchanged nodes with, are used by one thread at a time).
class NodeStore
{
  public:
    NodeStore() = default;
    NodeStore(const NodeStore&) = delete;
    NodeStore& operator=(const NodeStore&) = delete;
    ~NodeStore();

    /// The store this one was joined into, followed to the end; this store when it was not.
    NodeStore& Root() noexcept;

    /// Exclusive use of a root store's memory for a run of allocations and releases. Taken on the
    /// root; when the store is joined in the meantime the lock moves to the new root.
    class Lock
    {
      public:
        explicit Lock(NodeStore& store);
        NodeStore& Store() const noexcept { return *m_root; }

      private:
        NodeStore* m_root;
        std::unique_lock<std::mutex> m_lock;
    };

    /// size bytes, aligned for any node (16). The caller holds a Lock on this (root) store.
    void* Allocate(std::size_t size);
    /// Gives back a piece Allocate gave, of the same size. The caller holds a Lock.
    void Release(void* piece, std::size_t size) noexcept;
    /// A copy of text followed by a NUL. The caller holds a Lock.
    char* CopyText(std::string_view text);

    /// Keeps a parsed text for as long as the store lives; nodes point into it. The caller holds
    /// a Lock.
    void KeepBuffer(Memory buffer);
    /// A new link for a document. The caller holds a Lock.
    DocumentLink* NewLink(std::weak_ptr<XmlDocument> document);

    /// Makes one store of the two (their roots); afterwards both forward to it. Nothing is copied:
    /// blocks, free pieces, texts and links change hands.
    static void Join(const std::shared_ptr<NodeStore>& a, const std::shared_ptr<NodeStore>& b);
    /// True when the two forward to the same root.
    static bool Same(NodeStore& a, NodeStore& b) noexcept { return &a.Root() == &b.Root(); }

    /// Drops every block, text and free piece, keeping the links: for a document that is emptied
    /// while nothing else refers to its nodes. The caller holds a Lock.
    void Clear() noexcept;

  private:
    struct FreeList {
        void* head = nullptr;
        void* tail = nullptr;
    };
    static constexpr std::size_t kAlignment = 16;
    static constexpr std::size_t kSmallSizes = 64; // pieces of up to 1 KB have a list each

    FreeList& ListFor(std::size_t size);
    void* Carve(std::size_t size);
    void TakeOver(NodeStore& other);

    std::mutex m_mutex;
    std::vector<Memory> m_blocks;
    std::byte* m_cursor = nullptr;
    std::size_t m_left = 0;
    std::size_t m_nextBlock = 4096;
    std::array<FreeList, kSmallSizes + 1> m_small{};
    std::map<std::size_t, FreeList> m_large;
    std::vector<Memory> m_buffers;
    std::vector<std::unique_ptr<DocumentLink>> m_links;
    // Set once, when this store is joined into another: the owning pointer keeps the root alive
    // for every document still holding this store, the plain one is read without the lock.
    std::shared_ptr<NodeStore> m_joinedOwner;
    std::atomic<NodeStore*> m_joined{nullptr};
};

} // namespace platform::xml::detail
