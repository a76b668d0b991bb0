// Seen only by the engine's core libraries, ahead of Qt's own header of this
// name, which every QtWidgets header includes first.
#error "a core library of the engine includes a QtWidgets header; widgets, printers and sound belong to the ui and printer-backend targets"
