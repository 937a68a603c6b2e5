// What the menu pages ask of the program: the callbacks through which the
// navigation plugin reports commands, page changes and widget steps.
#pragma once
#include "rocket/Core.h"

class RocketMenuHandler {
public:
    using Element = Rocket::Core::Element;
    using ElementDocument = Rocket::Core::ElementDocument;
    using String = Rocket::Core::String;

    // An item's command; true when it was handled.
    virtual bool OnCommand(Element* item, const String& command) = 0;
    // Fills an options list the document left empty (the video modes).
    virtual void OnFillOptions(Element* options, Element* list) = 0;
    virtual void OnDocumentShow(ElementDocument* document) = 0;
    virtual void OnDocumentHide(ElementDocument* document) = 0;
    // Before an options item steps (-1 back, 0 chosen, 1 forward); false vetoes it.
    virtual bool OnOptionChanging(Element*, int) { return true; }
    virtual void OnOptionChanged(Element* options, Element* option) = 0;
    virtual void OnRangeChanged(Element* slider, float value) = 0;
    virtual void OnKeyChanged(Element* chooser, int column) = 0;
    virtual void OnItemDelete(Element* item) = 0;
    virtual void OnRefresh(Element* item) = 0;
    virtual void OnKeyCapture(Element* chooser, int column) = 0;
    virtual void OnItemHighlight(Element* item) = 0;

protected:
    ~RocketMenuHandler() = default;
};
