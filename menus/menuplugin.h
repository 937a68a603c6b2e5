// The navigation plugin: turns menu documents into pages of items driven by
// keys and the mouse (pages and modal pages, highlight, item actions and the
// option, slider and key-chooser widgets), reporting to its handler.
#pragma once
#include "menus/menuhandler.h"
#include "menus/menuwidgets.h"
#include "rocket/Core.h"

class RocketAnimationPlugin;

// Item actions of DoItemAction.
enum { kItemChoose = 0, kItemPreviousOption = 1, kItemNextOption = 2, kItemClear = 3, kItemRefresh = 4 };

class RocketMenuPlugin : public Rocket::Core::Plugin, public Rocket::Core::EventListener {
public:
    using Context = Rocket::Core::Context;
    using Element = Rocket::Core::Element;
    using ElementDocument = Rocket::Core::ElementDocument;
    using Event = Rocket::Core::Event;
    using String = Rocket::Core::String;

    ~RocketMenuPlugin() override = default;
    void OnContextCreate(Context* context) override;
    void OnContextDestroy(Context* context) override;
    void OnDocumentLoad(ElementDocument* document) override;
    void OnDocumentUnload(ElementDocument* document) override;
    void OnElementDestroy(Element* element) override;

    // Leaves the current page for its "parent" (closing a modal page instead
    // when one is open); true when a page was left towards its parent.
    virtual bool GoBack(Context* context, bool runclosecommand);
    // Makes the page of that id current; with setparent it remembers the old one as its parent.
    virtual void ShowDocument(Context* context, const String& id, bool setparent);
    virtual void OpenModal(Context* context, const String& id);
    virtual void CloseModal(Context* context);
    virtual void SetAnimationPlugin(RocketAnimationPlugin* plugin) { animationPlugin = plugin; }
    virtual void HighlightItem(Context* context, const String& id);
    virtual void HighlightItem(Context* context, const String& documentid, const String& id);
    virtual void HighlightItem(ElementDocument* document, const String& id);
    virtual void HighlightElement(Element* element);
    // An empty document id means the current page.
    virtual void HighlightNextItem(Context* context, const String& documentid);
    virtual void HighlightNextItem(ElementDocument* document);
    virtual void HighlightPreviousItem(Context* context, const String& documentid);
    virtual void HighlightPreviousItem(ElementDocument* document);
    // An empty item id means the highlighted item of the current page.
    virtual void DoItemAction(int action, Context* context, const String& id);
    virtual void DoItemAction(int action, Context* context, const String& documentid, const String& id);
    virtual void DoItemAction(int action, ElementDocument* document, const String& id);
    virtual void DoItemAction(int action, Element* element);
    virtual Element* GetHighlightedItem(Context* context, const String& documentid);
    virtual Element* GetHighlightedItem(ElementDocument* document);
    virtual void SetHandler(RocketMenuHandler* handler_) { handler = handler_; }
    virtual RocketMenuHandler* GetHandler() { return handler; }
    virtual void NextOption(Element* options);
    virtual void PreviousOption(Element* options);
    virtual void SelectOption(MenuOptionsData* data, int option, bool notify);
    virtual void SelectOptionByValue(Element* options, const String& value, bool notify);
    virtual void SelectOptionElement(Element* options, Element* option, bool notify);
    virtual ElementDocument* GetCurrentDocument(Context* context);
    virtual Element* GetMenuItem(ElementDocument* document, int index);
    virtual Element* FindMenuItem(ElementDocument* document, const String& id);
    virtual int GetMenuItemCount(ElementDocument* document);
    virtual Element* GetSelectedOption(Element* options);
    virtual Element* FindOption(Element* options, const String& value);
    // Clamps, stores and shows a slider's value; with notify the handler hears of it.
    virtual void SetRangeValue(Element* slider, float value, bool notify);
    virtual float GetRangeValue(Element* slider);
    virtual void IncreaseRangeValue(Element* slider);
    virtual void DecreaseRangeValue(Element* slider);
    virtual void MoveRight(Context* context);
    virtual void MoveRight(Element* item);
    virtual void MoveLeft(Context* context);
    virtual void MoveLeft(Element* item);
    virtual void SetKeyName(Element* chooser, int column, const String& text, const String& keyname);
    virtual String GetKeyName(Element* chooser, int column);
    virtual void ClearItem(Element* item);
    virtual void SetupElement(Element* item);
    virtual void RefreshItem(Element* item);
    // Takes the keyboard focus off what holds it, and gives it to the highlighted item's text field.
    virtual void RestoreFocus(Context* context);
    virtual Element* GetFocusTarget(Element* item);
    virtual void MakeOptions(Element* item, Element* options);
    virtual void MakeRange(Element* item, Element* range);
    virtual void MakeKeyChooser(Element* item);
    virtual Element* FindNextItem(Element* item);
    virtual Element* FindPreviousItem(Element* item);
    virtual void ActivateKeyChooser(Element* item);

    void SetKeyColumn(Element* chooser, int column);
    void ToggleKeyColumn(Element* chooser);

    void ProcessEvent(Event& event) override;

private:
    Element* FindItem(Element* item, bool forward);
    void ShowKeyColumn(MenuKeyData* data, int column, bool show);
    void ScrollToElement(Element* previous, Element* item, Element* list);
    void PlaceArrows(Element* item, Element* left, Element* right);
    bool RunCloseCommand(ElementDocument* page);
    void HighlightDefault(ElementDocument* page);

    RocketAnimationPlugin* animationPlugin = nullptr;
    RocketMenuHandler* handler = nullptr;
};
