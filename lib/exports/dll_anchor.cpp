// Gives the shared library one source of its own; everything else comes from the static parts.
