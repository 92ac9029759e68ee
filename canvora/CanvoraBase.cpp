// Keeps the base area a valid library while its sources arrive one by one.
