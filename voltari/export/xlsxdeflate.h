#pragma once

// Whether the .xlsx writer's zip entries are deflated at the fastest level
// (xlsxdeflate.cpp says why and how). Calling it also keeps the wrapper in
// every program that writes .xlsx.
bool xlsxDeflatesFast();
