// Start-up and shut-down, the installed interfaces, logging, plugins and contexts.
#include <cstdarg>
#include <cstdio>
#include <memory>

#include "rocket/Core.h"
#include "rocket/internal.h"

namespace Rocket {
namespace Core {

namespace {

// Files from the current directory, when the program installs no file interface.
class DefaultFileInterface : public FileInterface {
public:
    // Binary mode keeps the bytes as stored. A failed open turns the null pointer into handle 0,
    // which ReadWholeFile takes as failure.
    FileHandle Open(const String& path) override { return FileHandle(std::fopen(path.c_str(), "rb")); }
    void Close(FileHandle file) override { std::fclose(reinterpret_cast<FILE*>(file)); }
    size_t Read(void* buffer, size_t size, FileHandle file) override {
        // With an item size of 1 the result is a byte count; 0 at the end of the file or on an
        // error ends the loop in ReadWholeFile.
        return std::fread(buffer, 1, size, reinterpret_cast<FILE*>(file));
    }
    bool Seek(FileHandle file, long offset, int origin) override {
        return std::fseek(reinterpret_cast<FILE*>(file), offset, origin) == 0;
    }
    size_t Tell(FileHandle file) override {
        long at = std::ftell(reinterpret_cast<FILE*>(file));
        // ftell reports failure as -1, which would become a huge size if converted directly.
        return at < 0 ? 0 : size_t(at);
    }
};

// This slot and the two below are null or hold one reference, which install takes and gives back.
SystemInterface* systeminterface = nullptr;
RenderInterface* renderinterface = nullptr;
FileInterface* fileinterface = nullptr;
DefaultFileInterface defaultfileinterface;
bool initialised = false;
// Plugins are not owned: shut-down empties the list without deleting them, so a plugin has to
// outlive its stay here.
std::vector<Plugin*> plugins;
// Owns the contexts. The pointers handed out stay valid when the vector grows, since it moves just
// the owning pointers.
std::vector<std::unique_ptr<Context>> contexts;

template <class T>
void install(T*& slot, T* value) {
    // The new reference is taken before the old one is dropped. Installing the object already in
    // the slot would otherwise let go of its last reference before it is stored again.
    if (value) value->AddReference();
    if (slot) slot->RemoveReference();
    slot = value;
}

}  // namespace

void Log::Message(Type type, const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    // The buffer bounds a message to 1023 characters and a terminator; longer text is cut.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // Messages can come before a system interface is installed, as Initialise does when it reports
    // that none is set; those go to stderr.
    if (systeminterface)
        systeminterface->LogMessage(type, buffer);
    else
        std::fprintf(stderr, "%s\n", buffer);
}

int SystemInterface::TranslateString(String& translated, const String& input) {
    translated = input;
    return 0;
}

// Removes "." segments and resolves ".." against the segment before it.
static String normalisepath(const String& path) {
    StringList segments;
    String segment;
    // Ends one segment, at each slash and once more after the last character.
    // "ui/./menus/../fonts//a.ttf" comes out as "ui/fonts/a.ttf".
    auto flush = [&](bool last) {
        if (segment == "..") {
            // A ".." with nothing left to cancel is kept, so "../../a" stays as it is instead of
            // losing its climb above the start.
            if (!segments.empty() && segments.back() != "..")
                segments.pop_back();
            else
                segments.push_back(segment);
        } else if (segment != "." && (!segment.empty() || last)) {
            // Empty segments from doubled slashes are dropped, but an empty last one is kept so
            // that "a/b/" retains its trailing slash.
            segments.push_back(segment);
        }
        segment.clear();
    };
    for (char c : path) {
        if (c == '/')
            flush(false);
        else
            segment += c;
    }
    flush(true);
    String out;
    for (size_t n = 0; n < segments.size(); n++) {
        if (n) out += '/';
        out += segments[n];
    }
    return out;
}

void SystemInterface::JoinPath(String& translated_path, const String& document_path, const String& path) {
    String p = path.Replace("\\", "/");
    // A leading slash means the path does not depend on the document's directory; "/ui/a.png"
    // becomes "ui/a.png".
    if (!p.empty() && p[0] == '/') {
        translated_path = normalisepath(p.Substring(1));
        return;
    }
    size_t colon = p.find(':');
    // A colon ahead of the first slash marks a drive or scheme, and the path passes through as
    // given, backslashes included. Without a slash find returns npos, the largest value, so the
    // comparison still holds.
    if (colon != String::npos && colon < p.find('/')) {
        translated_path = path;
        return;
    }
    String base = document_path.Replace("\\", "/");
    size_t slash = base.rfind('/');
    // Keeps the document's directory with its slash, or nothing if it has none. "../img/a.tga"
    // from "ui/menus/main.rml" becomes "ui/menus/../img/a.tga", which normalises to
    // "ui/img/a.tga".
    base = slash == String::npos ? String() : base.Substring(0, slash + 1);
    translated_path = normalisepath(base + p);
}

bool SystemInterface::LogMessage(Log::Type, const String& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return true;
}

// The defaults from here to ReleaseTexture let a renderer leave these operations out: creating or
// loading reports 0 or false, and the rest do nothing.
CompiledGeometryHandle RenderInterface::CompileGeometry(Vertex*, int, int*, int, TextureHandle) { return 0; }
void RenderInterface::RenderCompiledGeometry(CompiledGeometryHandle, const Vector2f&) {}
void RenderInterface::ReleaseCompiledGeometry(CompiledGeometryHandle) {}
bool RenderInterface::LoadTexture(TextureHandle&, Vector2i&, const String&) { return false; }
bool RenderInterface::GenerateTexture(TextureHandle&, const byte*, const Vector2i&) { return false; }
void RenderInterface::ReleaseTexture(TextureHandle) {}

// Measures by seeking to the end, then returns to the earlier position so that the caller's
// reading is not disturbed.
size_t FileInterface::Length(FileHandle file) {
    size_t at = Tell(file);
    Seek(file, 0, SEEK_END);
    size_t length = Tell(file);
    Seek(file, long(at), SEEK_SET);
    return length;
}

bool ReadWholeFile(const String& path, String& contents) {
    FileInterface* files = GetFileInterface();
    FileHandle file = files->Open(path);
    // A failed open leaves contents untouched, while an empty file succeeds with empty contents.
    if (!file) return false;
    contents.clear();
    char buffer[8192];
    for (;;) {
        size_t n = files->Read(buffer, sizeof buffer, file);
        if (n == 0) break;
        // Appended by count, so zero bytes in the file are kept and do not cut the text.
        contents.append(buffer, n);
    }
    files->Close(file);
    return true;
}

void SetSystemInterface(SystemInterface* system_interface) { install(systeminterface, system_interface); }
SystemInterface* GetSystemInterface() { return systeminterface; }
void SetRenderInterface(RenderInterface* render_interface) { install(renderinterface, render_interface); }
RenderInterface* GetRenderInterface() { return renderinterface; }
void SetFileInterface(FileInterface* file_interface) { install(fileinterface, file_interface); }
// Falls back to the built-in file access, so callers need no null check.
FileInterface* GetFileInterface() { return fileinterface ? fileinterface : &defaultfileinterface; }

bool Initialise() {
    if (initialised) return true;
    if (!systeminterface) {
        Log::Message(Log::LT_ERROR, "No system interface set!");
        return false;
    }
    StyleSheetProperties::Initialise();
    Factory::Initialise();
    // Set before the plugins are told, because CreateContext refuses to work until then and a
    // plugin may want a context in its callback.
    initialised = true;
    PluginRegistry::NotifyInitialise();
    return true;
}

void Shutdown() {
    if (!initialised) return;
    // Contexts go first: their elements' plugins and textures are still there.
    while (!contexts.empty()) {
        // Taken off the list before it is destroyed, so lookups made during its destruction do not
        // find it. Contexts go newest first.
        std::unique_ptr<Context> context = std::move(contexts.back());
        contexts.pop_back();
        context.reset();
    }
    // Elements outside the contexts go while the plugins are still listed, as their destructors
    // notify them.
    ElementInternals::DestroyAll();
    PluginRegistry::NotifyShutdown();
    plugins.clear();
    Factory::Shutdown();
    Texture::ReleaseAll();
    FontDatabase::Shutdown();
    StyleSheetProperties::Shutdown();
    initialised = false;
    // The interfaces go last, so the steps above can still log and reach the renderer. They have
    // to be installed again before another Initialise.
    install<FileInterface>(fileinterface, nullptr);
    install<RenderInterface>(renderinterface, nullptr);
    install<SystemInterface>(systeminterface, nullptr);
}

bool IsInitialised() { return initialised; }

String GetVersion() { return "1.3.0"; }

Context* CreateContext(const String& name, const Vector2i& dimensions, RenderInterface* render_interface) {
    if (!initialised) return nullptr;
    if (GetContext(name)) {
        Log::Message(Log::LT_WARNING, "Can't create context '%s', context already exists.", name.c_str());
        return nullptr;
    }
    // The installed renderer is resolved at creation and handed to the context.
    if (!render_interface) render_interface = renderinterface;
    contexts.push_back(std::make_unique<Context>(name, dimensions, render_interface));
    Context* context = contexts.back().get();
    // Told after the context is in the list, so a plugin can already find it by name. The caller
    // gets a borrowed pointer.
    PluginRegistry::NotifyContextCreate(context);
    return context;
}

Context* GetContext(const String& name) {
    for (auto& c : contexts)
        if (c->GetName() == name) return c.get();
    return nullptr;
}

// The index is a position in creation order and shifts down when an earlier context is destroyed.
Context* GetContext(int index) {
    if (index < 0 || index >= int(contexts.size())) return nullptr;
    return contexts[size_t(index)].get();
}

int GetNumContexts() { return int(contexts.size()); }

// The last reference of a context destroys it.
void Context::RemoveReference() {
    if (--references > 0) return;
    for (size_t n = 0; n < contexts.size(); n++) {
        if (contexts[n].get() == this) {
            // Moved out first so the list is already consistent when the destructor runs at the
            // return. A context that Shutdown has taken off the list is not found here, and so is
            // not destroyed twice.
            std::unique_ptr<Context> doomed = std::move(contexts[n]);
            contexts.erase(contexts.begin() + long(n));
            return;  // doomed goes here
        }
    }
}

void RegisterPlugin(Plugin* plugin) {
    if (!plugin) return;
    plugins.push_back(plugin);
    // A plugin registered before start-up is told by NotifyInitialise instead.
    if (initialised) plugin->OnInitialise();
}

// Plugins may register further plugins from a callback: walk by index.
#define FOR_PLUGINS(call) \
    for (size_t n = 0; n < plugins.size(); n++) plugins[n]->call

void PluginRegistry::NotifyInitialise() { FOR_PLUGINS(OnInitialise()); }
void PluginRegistry::NotifyShutdown() { FOR_PLUGINS(OnShutdown()); }
void PluginRegistry::NotifyContextCreate(Context* context) { FOR_PLUGINS(OnContextCreate(context)); }
void PluginRegistry::NotifyContextDestroy(Context* context) { FOR_PLUGINS(OnContextDestroy(context)); }
void PluginRegistry::NotifyDocumentOpen(Context* context, const String& path) { FOR_PLUGINS(OnDocumentOpen(context, path)); }
void PluginRegistry::NotifyDocumentLoad(ElementDocument* document) { FOR_PLUGINS(OnDocumentLoad(document)); }
void PluginRegistry::NotifyDocumentUnload(ElementDocument* document) { FOR_PLUGINS(OnDocumentUnload(document)); }
void PluginRegistry::NotifyElementCreate(Element* element) { FOR_PLUGINS(OnElementCreate(element)); }
void PluginRegistry::NotifyElementDestroy(Element* element) { FOR_PLUGINS(OnElementDestroy(element)); }

}  // namespace Core
}  // namespace Rocket
