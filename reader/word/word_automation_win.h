#pragma once

// Word automation through COM's IDispatch. Windows only.
#include "reader/word/word_automation.h"

#include <oaidl.h>
#include <objbase.h>

#include <functional>

namespace word {

// Creates the automation object of a ProgID and hands the caller one reference to it in
// `object`; a failed HRESULT where it cannot. Tests pass one that hands out scripted objects.
using DispatchFactory = std::function<HRESULT(const QString& prog_id, IDispatch** object)>;

// The real one: CLSIDFromProgID, then CoCreateInstance of the out-of-process server.
HRESULT create_com_object(const QString& prog_id, IDispatch** object);

// Drives the objects `factory` creates, by name through IDispatch. The calling thread joins a
// single-threaded apartment for as long as an application object lives. Where the factory fails
// (Word absent or not starting), create_object throws an AutomationError.
std::unique_ptr<WordAutomation> com_word_automation(DispatchFactory factory);

} // namespace word
