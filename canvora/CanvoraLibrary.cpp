// The shared library itself has no code of its own: every export lives with its area.
// It calls nothing; the link takes every area whole.
