#pragma once

namespace platform::com
{

/// Base for the one object per deliverable that holds its library-wide state. The deliverable's
/// context derives from it and befriends it:
///
///     class TerrainContext : public platform::com::LibraryContext<TerrainContext>
///     {
///         friend class platform::com::LibraryContext<TerrainContext>;
///     public:
///         int temporaryCount = 0;
///     private:
///         TerrainContext() = default;
///     };
///
/// Instance() creates it on first use (thread-safe); Reset() returns every field to its initial
/// value, as tests do in SetUp(). A context used from more than one shared library declares
/// the specialization of Instance() in its header and defines it in its own library, so that
/// the process has exactly one.
template <class Derived> class LibraryContext
{
  public:
    static Derived& Instance()
    {
        static Derived instance;
        return instance;
    }

    void Reset() { static_cast<Derived&>(*this) = Derived{}; }

  protected:
    LibraryContext() = default;
    LibraryContext(const LibraryContext&) = default;
    LibraryContext& operator=(const LibraryContext&) = default;
    ~LibraryContext() = default;
};

} // namespace platform::com
