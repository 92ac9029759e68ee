// The shared library itself has no code of its own: every export lives with its area.
