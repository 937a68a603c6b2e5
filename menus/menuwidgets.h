// The records the navigation plugin keeps for widgets, pages and contexts,
// attached to their elements in typed data slots.
#pragma once
#include <cstdint>
#include <vector>

#include "rocket/Core.h"

struct MenuOptionsData {
    virtual ~MenuOptionsData() = default;
    Rocket::Core::Element* element = nullptr;
    Rocket::Core::Element* hdr = nullptr;
    Rocket::Core::Element* ftr = nullptr;
    std::vector<Rocket::Core::Element*> options;
    int32_t chosen = -1;  // index into options; -1 when the list is empty
};

struct MenuRangeData {
    virtual ~MenuRangeData() = default;
    Rocket::Core::Element* element = nullptr;
    Rocket::Core::Element* hdr = nullptr;
    Rocket::Core::Element* ftr = nullptr;
    Rocket::Core::Element* input = nullptr;
    float min = 0;
    float max = 1;
    float value = 0;
    float step = 0.1f;
};

struct MenuKeyData {
    virtual ~MenuKeyData() = default;
    Rocket::Core::Element* element = nullptr;
    Rocket::Core::Element* hdr1 = nullptr;
    Rocket::Core::Element* ftr1 = nullptr;
    Rocket::Core::Element* hdr2 = nullptr;
    Rocket::Core::Element* ftr2 = nullptr;
    Rocket::Core::Element* keyval1 = nullptr;
    Rocket::Core::Element* keyval2 = nullptr;
};

struct MenuDocumentData {
    virtual ~MenuDocumentData() = default;
    Rocket::Core::Element* menu = nullptr;
    Rocket::Core::Element* highlighted = nullptr;
    Rocket::Core::Element* cursorleft = nullptr;
    Rocket::Core::Element* cursorright = nullptr;
    int32_t keycolumn = 0;
};

struct MenuContextData {
    virtual ~MenuContextData() = default;
    Rocket::Core::ElementDocument* current = nullptr;
    Rocket::Core::ElementDocument* modal = nullptr;  // the page below, while a modal page is open
};

// The record of an element of that kind, or null (also for a null element).
MenuOptionsData* GetOptionsData(Rocket::Core::Element* element);
MenuRangeData* GetRangeData(Rocket::Core::Element* element);
MenuKeyData* GetKeyData(Rocket::Core::Element* element);
MenuDocumentData* GetDocumentData(Rocket::Core::Element* document);
MenuContextData* GetContextData(Rocket::Core::Context* context);
void SetOptionsData(Rocket::Core::Element* element, MenuOptionsData* data);
void SetRangeData(Rocket::Core::Element* element, MenuRangeData* data);
void SetKeyData(Rocket::Core::Element* element, MenuKeyData* data);
void SetDocumentData(Rocket::Core::Element* document, MenuDocumentData* data);
void SetContextData(Rocket::Core::Context* context, MenuContextData* data);

// Sets the element's "display" to value when show, else to "none".
void SetElementDisplay(Rocket::Core::Element* element, bool show, const char* value);
