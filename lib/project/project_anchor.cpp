// Placeholder source until the project file code lands.
