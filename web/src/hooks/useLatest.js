import { useRef } from "react";

// A ref that always holds the value of the latest render: for callbacks
// installed once (window hooks, timers) that must see current props.
export function useLatest(value) {
  const ref = useRef(value);
  ref.current = value;
  return ref;
}
