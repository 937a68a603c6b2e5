// The menu library's core: start-up and shut-down, the installed interfaces,
// contexts and fonts. Includes every core class.
#pragma once
#include "rocket/Context.h"
#include "rocket/Element.h"
#include "rocket/Factory.h"
#include "rocket/FontFaceHandle.h"
#include "rocket/Input.h"
#include "rocket/Interfaces.h"
#include "rocket/Markup.h"
#include "rocket/Property.h"
#include "rocket/StyleSheet.h"
#include "rocket/Types.h"

namespace Rocket {
namespace Core {

// Starts the library: needs a system interface; without a file interface
// installed, files are read from the current directory. Tells the plugins.
bool Initialise();
// Destroys every context, tells the plugins and releases what the library holds.
void Shutdown();
bool IsInitialised();
String GetVersion();

void SetSystemInterface(SystemInterface* system_interface);
SystemInterface* GetSystemInterface();
void SetRenderInterface(RenderInterface* render_interface);
RenderInterface* GetRenderInterface();
void SetFileInterface(FileInterface* file_interface);
FileInterface* GetFileInterface();

// A new context; null when one of that name exists or the library is not started.
Context* CreateContext(const String& name, const Vector2i& dimensions, RenderInterface* render_interface = nullptr);
Context* GetContext(const String& name);
Context* GetContext(int index);
int GetNumContexts();

// Font faces the documents' text is drawn with.
class FontDatabase {
public:
    // Loads a font file (TrueType, OpenType) through the file interface; false when it cannot be read as a font.
    static bool LoadFontFace(const String& file_name);
    // Loads a face from memory under the family, style and weight given.
    static bool LoadFontFace(const byte* data, int data_length, const String& family, bool italic, bool bold);
    static int GetNumFontFaces();
    // The family name of a loaded face, by index.
    static String GetFontFamily(int index);
    // A face at a pixel size for the first family of a list ("Kovo, sans")
    // that is loaded, in the style and weight asked for or the family's
    // nearest; another loaded face stands in when no family is; null when
    // no face is loaded. The database keeps the handle.
    static FontFaceHandle* GetFontFaceHandle(const String& family, const String& charset, Font::Style style,
                                             Font::Weight weight, int size);
    static void Shutdown();
};

}  // namespace Core
}  // namespace Rocket
