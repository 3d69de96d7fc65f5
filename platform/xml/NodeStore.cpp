#include "platform/xml/NodeStore.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace platform::xml::detail
{
namespace
{

// Blocks grow from a page to this size, so that a small document stays small and a large one is
// made of few blocks. A piece of a quarter of it or more gets a block of its own.
constexpr std::size_t kLargestBlock = std::size_t{4} << 20;
constexpr std::size_t kOwnBlock = kLargestBlock / 4;

void*& NextOf(void* piece) noexcept { return *static_cast<void**>(piece); }

// From this size memory is mapped by itself.
constexpr std::size_t kMapped = std::size_t{2} << 20;

} // namespace

Memory::Memory(std::size_t size) : m_size(std::max<std::size_t>(size, 1))
{
    if (m_size >= kMapped) {
        void* mapped =
            ::mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped != MAP_FAILED) {
            m_data = mapped;
            m_mapped = true;
            // Asked for at once, its pages cost less than one fault each as it fills; where
            // the system cannot, they come as it fills.
            ::madvise(mapped, m_size, MADV_POPULATE_WRITE);
            return;
        }
    }
    m_data = std::malloc(m_size);
    if (m_data == nullptr) {
        throw std::bad_alloc();
    }
}

Memory::Memory(Memory&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_mapped(other.m_mapped)
{
}

Memory& Memory::operator=(Memory&& other) noexcept
{
    if (this != &other) {
        Memory old(std::move(*this));
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapped = other.m_mapped;
    }
    return *this;
}

Memory::~Memory()
{
    if (m_data == nullptr) {
        return;
    }
    if (m_mapped) {
        ::munmap(m_data, m_size);
    } else {
        std::free(m_data);
    }
}

NodeStore::~NodeStore() = default;

NodeStore& NodeStore::Root() noexcept
{
    NodeStore* store = this;
    while (NodeStore* next = store->m_joined.load(std::memory_order_acquire)) {
        store = next;
    }
    return *store;
}

NodeStore::Lock::Lock(NodeStore& store)
{
    for (;;) {
        m_root = &store.Root();
        m_lock = std::unique_lock<std::mutex>(m_root->m_mutex);
        if (m_root->m_joined.load(std::memory_order_acquire) == nullptr) {
            return;
        }
        m_lock.unlock(); // joined meanwhile: its root is further on
    }
}

NodeStore::FreeList& NodeStore::ListFor(std::size_t size)
{
    const std::size_t units = size / kAlignment;
    return units <= kSmallSizes ? m_small[units] : m_large[units];
}

void* NodeStore::Carve(std::size_t size)
{
    if (size >= kOwnBlock) {
        m_blocks.emplace_back(size);
        return m_blocks.back().Bytes();
    }
    if (size > m_left) {
        const std::size_t blockSize = std::max(m_nextBlock, size);
        m_nextBlock = std::min(m_nextBlock * 2, kLargestBlock);
        m_blocks.emplace_back(blockSize);
        m_cursor = m_blocks.back().Bytes();
        m_left = blockSize;
    }
    void* piece = m_cursor;
    m_cursor += size;
    m_left -= size;
    return piece;
}

void* NodeStore::Allocate(std::size_t size)
{
    size = (std::max(size, sizeof(void*)) + kAlignment - 1) / kAlignment * kAlignment;
    FreeList& list = ListFor(size);
    if (void* piece = list.head) {
        list.head = NextOf(piece);
        if (list.head == nullptr) {
            list.tail = nullptr;
        }
        return piece;
    }
    return Carve(size);
}

void NodeStore::Release(void* piece, std::size_t size) noexcept
{
    if (piece == nullptr) {
        return;
    }
    size = (std::max(size, sizeof(void*)) + kAlignment - 1) / kAlignment * kAlignment;
    FreeList* list = nullptr;
    try {
        list = &ListFor(size);
    } catch (...) {
        return; // no list could be made for it: the piece stays unused until the store goes
    }
    NextOf(piece) = list->head;
    list->head = piece;
    if (list->tail == nullptr) {
        list->tail = piece;
    }
}

char* NodeStore::CopyText(std::string_view text)
{
    auto* copy = static_cast<char*>(Allocate(text.size() + 1));
    if (!text.empty()) {
        std::memcpy(copy, text.data(), text.size());
    }
    copy[text.size()] = '\0';
    return copy;
}

void NodeStore::KeepBuffer(Memory buffer) { m_buffers.push_back(std::move(buffer)); }

DocumentLink* NodeStore::NewLink(std::weak_ptr<XmlDocument> document)
{
    m_links.push_back(std::make_unique<DocumentLink>(DocumentLink{std::move(document)}));
    return m_links.back().get();
}

void NodeStore::TakeOver(NodeStore& other)
{
    auto append = [](auto& to, auto& from) {
        to.insert(to.end(), std::make_move_iterator(from.begin()),
                  std::make_move_iterator(from.end()));
        from.clear();
    };
    auto splice = [](FreeList& to, FreeList& from) {
        if (from.head == nullptr) {
            return;
        }
        NextOf(from.tail) = to.head;
        to.head = from.head;
        if (to.tail == nullptr) {
            to.tail = from.tail;
        }
        from = FreeList{};
    };
    append(m_blocks, other.m_blocks);
    append(m_buffers, other.m_buffers);
    append(m_links, other.m_links);
    for (std::size_t i = 0; i < m_small.size(); ++i) {
        splice(m_small[i], other.m_small[i]);
    }
    for (auto& [units, list] : other.m_large) {
        splice(m_large[units], list);
    }
    other.m_large.clear();
    // What is left of the other's current block is not used again.
    other.m_cursor = nullptr;
    other.m_left = 0;
}

void NodeStore::Join(const std::shared_ptr<NodeStore>& a, const std::shared_ptr<NodeStore>& b)
{
    for (;;) {
        NodeStore& rootA = a->Root();
        NodeStore& rootB = b->Root();
        if (&rootA == &rootB) {
            return;
        }
        // Both locks, always in the same order, so that two joins cannot wait for each other.
        std::scoped_lock locks(rootA.m_mutex, rootB.m_mutex);
        if (rootA.m_joined.load() != nullptr || rootB.m_joined.load() != nullptr) {
            continue; // one of them was joined meanwhile
        }
        // The smaller one moves; it needs an owning pointer to the one it moves into, which only
        // a chain from a or b gives. Find the owner of each root along its chain.
        auto owner = [](const std::shared_ptr<NodeStore>& start, NodeStore& root) {
            std::shared_ptr<NodeStore> current = start;
            while (current.get() != &root) {
                current = current->m_joinedOwner;
            }
            return current;
        };
        const bool aLarger = rootA.m_blocks.size() >= rootB.m_blocks.size();
        NodeStore& into = aLarger ? rootA : rootB;
        NodeStore& from = aLarger ? rootB : rootA;
        into.TakeOver(from);
        from.m_joinedOwner = aLarger ? owner(a, rootA) : owner(b, rootB);
        from.m_joined.store(&into, std::memory_order_release);
        return;
    }
}

void NodeStore::Clear() noexcept
{
    m_blocks.clear();
    m_buffers.clear();
    m_small.fill(FreeList{});
    m_large.clear();
    m_cursor = nullptr;
    m_left = 0;
    m_nextBlock = 4096;
}

} // namespace platform::xml::detail
