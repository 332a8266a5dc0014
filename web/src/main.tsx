import { render } from 'preact';
import { App } from './App';
import { startHeartbeat, startSession } from './api';
import './styles.css';

void startSession().then(() => {
  startHeartbeat();
  render(<App />, document.getElementById('app')!);
});
