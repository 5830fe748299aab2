// Filled by the window tests of this area.
