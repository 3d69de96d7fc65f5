#pragma once

namespace platform::host
{

/// What a map document tells its listeners; every member does nothing unless overridden.
class IDocumentEvents
{
  public:
    virtual ~IDocumentEvents() = default;
    virtual void NewDocument() {}
    virtual void OpenDocument() {}
    /// Before the document is saved (the extensions' streams are written next).
    virtual void BeforeSaveDocument() {}
    virtual void SaveDocument() {}
    /// Before the document closes; a listener cannot keep it open.
    virtual void BeforeCloseDocument() {}
    virtual void ActiveViewChanged() {}
    virtual void MapsChanged() {}
};

} // namespace platform::host
