// The operations a program supplies to the library: time and logging, drawing,
// and files.
#pragma once
#include <cstdio>

#include "rocket/Types.h"

namespace Rocket {
namespace Core {

class Context;

class Log {
public:
    enum Type { LT_ALWAYS = 0, LT_ERROR, LT_ASSERT, LT_WARNING, LT_INFO, LT_DEBUG, LT_MAX };
    // Formats a message and hands it to the system interface (standard error without one).
    static void Message(Type type, const char* format, ...) __attribute__((format(printf, 2, 3)));
};

class SystemInterface : public ReferenceCountable {
public:
    SystemInterface() : ReferenceCountable(0) {}
    ~SystemInterface() override = default;
    // Seconds since the program started.
    virtual float GetElapsedTime() = 0;
    // The text as shown (no translation by default); returns the number of substitutions.
    virtual int TranslateString(String& translated, const String& input);
    // A path named in a document, resolved against the document's own path.
    // "/name" is taken from the root; a name with a scheme before its first
    // slash ("tile:12") is passed unchanged.
    virtual void JoinPath(String& translated_path, const String& document_path, const String& path);
    // Returns true to go on (false is a request to stop, for assertions).
    virtual bool LogMessage(Log::Type type, const String& message);
    virtual void Release() {}

protected:
    void OnReferenceDeactivate() override { Release(); }
};

// One vertex as drawn: 20 bytes of position, colour and texture coordinate.
struct Vertex {
    Vector2f position;
    Colourb colour;
    Vector2f tex_coord;
};
static_assert(sizeof(Vertex) == 20, "vertices are 20-byte records");

class RenderInterface : public ReferenceCountable {
public:
    RenderInterface() : ReferenceCountable(0) {}
    ~RenderInterface() override = default;
    virtual void RenderGeometry(Vertex* vertices, int num_vertices, int* indices, int num_indices, TextureHandle texture,
                                const Vector2f& translation) = 0;
    // 0 when the interface does not keep compiled geometry.
    virtual CompiledGeometryHandle CompileGeometry(Vertex* vertices, int num_vertices, int* indices, int num_indices,
                                                   TextureHandle texture);
    virtual void RenderCompiledGeometry(CompiledGeometryHandle geometry, const Vector2f& translation);
    virtual void ReleaseCompiledGeometry(CompiledGeometryHandle geometry);
    virtual void EnableScissorRegion(bool enable) = 0;
    virtual void SetScissorRegion(int x, int y, int width, int height) = 0;
    virtual bool LoadTexture(TextureHandle& texture_handle, Vector2i& texture_dimensions, const String& source);
    virtual bool GenerateTexture(TextureHandle& texture_handle, const byte* source, const Vector2i& source_dimensions);
    virtual void ReleaseTexture(TextureHandle texture);
    virtual float GetHorizontalTexelOffset() { return 0; }
    virtual float GetVerticalTexelOffset() { return 0; }
    virtual void Release() {}
    Context* GetContext() const { return context; }
    void SetContext(Context* context_) { context = context_; }

protected:
    void OnReferenceDeactivate() override { Release(); }

private:
    Context* context = nullptr;
};

class FileInterface : public ReferenceCountable {
public:
    FileInterface() : ReferenceCountable(0) {}
    ~FileInterface() override = default;
    // 0 when the file cannot be opened.
    virtual FileHandle Open(const String& path) = 0;
    virtual void Close(FileHandle file) = 0;
    virtual size_t Read(void* buffer, size_t size, FileHandle file) = 0;
    virtual bool Seek(FileHandle file, long offset, int origin) = 0;
    virtual size_t Tell(FileHandle file) = 0;
    // By default found by seeking to the end and back.
    virtual size_t Length(FileHandle file);
    virtual void Release() {}

protected:
    void OnReferenceDeactivate() override { Release(); }
};

// Reads a whole file through the current file interface; false when it cannot be opened.
bool ReadWholeFile(const String& path, String& contents);

}  // namespace Core
}  // namespace Rocket
