// The tolerant markup reader and the markup writer's escaping.
#pragma once
#include "rocket/Types.h"

namespace Rocket {
namespace Core {

class Element;
class ElementDocument;

// Reading a whole document: what its head names, beside the body's elements.
struct DocumentHead {
    String title;
    StringList style_sheet_links;  // hrefs of linked style sheets, in order
    StringList inline_styles;      // contents of <style> blocks, in order
};

class XMLParser {
public:
    // Reads markup text into children of parent, through the element
    // factory. Tolerant: unquoted, single-quoted and valueless attributes,
    // "/ >", stray and missing end tags, unknown entities (kept as written).
    // Never fails.
    static void ParseFragment(Element* parent, const String& rml);
    // Reads a whole document: the attributes of its body go to the document
    // element, the body's content into it, the head into head.
    static void ParseDocument(ElementDocument* document, const String& rml, DocumentHead& head);
    // Decodes entities (named and numeric) in text; unknown ones stay as written.
    static String DecodeEntities(const String& text);
    // Escapes &, <, >, " and ' for markup text and attribute values.
    static String EscapeText(const String& text);
};

}  // namespace Core
}  // namespace Rocket
